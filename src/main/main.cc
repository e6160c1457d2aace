#include <csignal>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "cli_definition.h"
#include "dispatch.h"
#include "format/terminal_text.h"

namespace {

int finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed pipe must fail as an error, not end the process,
  // so that a handler is never cut off between writing files.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);

  std::vector<std::string> args(argv, argv + argc);
  auto parsed = vt::cli::parse_command_line(args);
  if (auto* exit = std::get_if<vt::cli::ParseExit>(&parsed)) {
    (exit->stream == vt::cli::OutputStream::kStdout ? std::cout : std::cerr) << exit->text;
    return finish(exit->status);
  }

  vt::cli::CommandOutcome outcome =
      vt::cli::dispatch(std::move(std::get<vt::cli::Command>(parsed)), std::cout, std::cerr);
  if (!outcome.ok()) {
    // The handler's own output comes first, then the one error line. The
    // message may quote a file name or a file's content, and a terminal
    // must show those, not obey them.
    std::cout.flush();
    std::cerr << "error: " << vt::format::terminal_safe(outcome.error().message) << "\n";
    return finish(1);
  }
  return finish(outcome.value());
}
