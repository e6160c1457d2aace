#include <csignal>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "cli_definition.h"
#include "dispatch.h"
#include "format/terminal_text.h"
#include "os/output_stream.h"

namespace {

// Result lines that never arrived (a full disk, a closed pipe) make the
// command a failure: a job that saves a report must not believe it did. A
// reader that stopped early already knows, so that ends quietly. `run`
// keeps its command's exit code whatever happened to the echo: the event is
// recorded either way.
int finish(int status, std::ostream& out, const vt::os::DescriptorOutput& buffer, bool keep_status) {
  out.flush();
  if (buffer.failure() && !keep_status) {
    if (!buffer.broken_pipe()) {
      std::cerr << "error: could not write standard output: " << buffer.failure()->message << "\n";
    }
    status = 1;
  }
  std::cerr.flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed pipe must fail as an error, not end the process,
  // so that a handler is never cut off between writing files.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  vt::os::DescriptorOutput stdout_buffer(vt::os::DescriptorOutput::standard_output());
  std::ostream out(&stdout_buffer);

  std::vector<std::string> args(argv, argv + argc);
  auto parsed = vt::cli::parse_command_line(args);
  if (auto* exit = std::get_if<vt::cli::ParseExit>(&parsed)) {
    (exit->stream == vt::cli::OutputStream::kStdout ? out : std::cerr) << exit->text;
    return finish(exit->status, out, stdout_buffer, false);
  }

  vt::cli::Command command = std::move(std::get<vt::cli::Command>(parsed));
  const bool is_run = std::holds_alternative<vt::cli::RunArgs>(command);
  vt::cli::CommandOutcome outcome = vt::cli::dispatch(std::move(command), out, std::cerr);
  if (!outcome.ok()) {
    // The handler's own output comes first, then the one error line. The
    // message may quote a file name or a file's content, and a terminal
    // must show those, not obey them.
    out.flush();
    std::cerr << "error: " << vt::format::terminal_safe(outcome.error().message) << "\n";
    std::cerr.flush();
    return 1;
  }
  return finish(outcome.value(), out, stdout_buffer, is_run);
}
