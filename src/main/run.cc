#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commands.h"
#include "format/file_io.h"
#include "format/file_lock.h"
#include "format/load.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/lifecycle.h"
#include "process.h"

namespace vt::cli {
namespace {

using format::JsonNumber;
using format::JsonObject;
using format::JsonValue;

// Whole milliseconds between two monotonic readings, rounded down; a second
// reading before the first (never expected) counts as no time at all.
uint64_t elapsed_ms(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point end) {
  if (end <= start) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
  return static_cast<uint64_t>(ms.count());
}

// The cut at the capture limit was made on bytes, so a character split there
// decodes to one U+FFFD at the end.
JsonValue captured_stream(const CapturedStream& stream) {
  JsonObject object;
  object.emplace("text", JsonValue(format::to_lossy_utf8(stream.head)));
  object.emplace("truncated", JsonValue(stream.truncated));
  return object;
}

JsonValue run_output(const ProcessResult& result, uint64_t duration_ms) {
  JsonObject object;
  object.emplace("stdout", captured_stream(result.out));
  object.emplace("stderr", captured_stream(result.err));
  object.emplace("duration_ms", JsonValue(JsonNumber::from_unsigned(duration_ms)));
  object.emplace("spawn_error",
                 result.spawn_error ? JsonValue(*result.spawn_error) : JsonValue(nullptr));
  return object;
}

Result<std::string> working_directory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    return Error{ErrorKind::kInvalidInput, "could not determine working directory: " + format::system_error_text(ec.value())};
  }
  // The command has already run by now: a directory name that is not UTF-8
  // is kept with U+FFFD in place of its bad bytes rather than losing the
  // whole event.
  return format::to_lossy_utf8(cwd.native());
}

// The recorded text of one captured stream of the event's output: "" when
// anything along the way is missing or of another type.
std::string recorded_text(const format::Event& event, const std::string& stream) {
  if (!event.output.is_object()) return "";
  const JsonObject& output = event.output.as_object();
  auto captured = output.find(stream);
  if (captured == output.end() || !captured->second.is_object()) return "";
  const JsonObject& fields = captured->second.as_object();
  auto text = fields.find("text");
  if (text == fields.end() || !text->second.is_string()) return "";
  return text->second.as_string();
}

// Appends the event to the receipt as it is on disk now, under the receipt's
// lock: the command may have run for a long time, and an event another
// invocation recorded meanwhile must not be overwritten.
Result<format::Event> record_event(const std::string& path, integrity::NewEvent event) {
  auto lock = format::lock_receipt(path);
  auto receipt = format::load_receipt(path);
  if (!receipt.ok()) return receipt.error();
  Status appended = integrity::append_event(receipt.value(), std::move(event));
  if (!appended.ok()) return appended.error();
  Status written = format::write_receipt(path, receipt.value());
  if (!written.ok()) return written.error();
  return std::move(receipt.value().events.back());
}

}  // namespace

CommandOutcome run_run(const RunArgs& args, std::ostream& out, std::ostream& err) {
  // Loaded up front only to refuse a sealed receipt before anything runs;
  // the event goes to the version found after the command ends.
  {
    auto receipt = format::load_receipt(args.receipt);
    if (!receipt.ok()) return fail(receipt.error().message);
    if (receipt.value().state == format::ReceiptState::kSealed) {
      return fail("receipt is sealed; start a new receipt");
    }
  }

  auto started = std::chrono::steady_clock::now();
  ProcessResult result = run_process(args.command);
  auto ended = std::chrono::steady_clock::now();

  // Hashed only now, so files the command wrote are recorded as it left them.
  std::vector<format::Artifact> artifacts;
  for (const std::string& path : args.artifact) {
    auto artifact = integrity::hash_artifact(path);
    if (!artifact.ok()) return fail(artifact.error().message);
    artifacts.push_back(std::move(artifact).value());
  }
  auto cwd = working_directory();
  if (!cwd.ok()) return fail(cwd.error().message);

  integrity::NewEvent event;
  event.kind = "command";
  event.tool = args.tool;
  event.command = args.command;
  event.input = JsonObject{{"cwd", JsonValue(std::move(cwd).value())}};
  event.output = run_output(result, elapsed_ms(started, ended));
  event.exit_code = result.exit_code;
  event.artifacts = std::move(artifacts);
  event.redactions = args.redact;

  auto recorded = record_event(args.receipt, std::move(event));
  if (!recorded.ok()) return fail(recorded.error().message);

  // Echo what was stored (cut, decoded and redacted), not the raw streams.
  // Standard output is flushed first so that the two keep their order when
  // both lead to the same terminal.
  const format::Event& stored = recorded.value();
  out << recorded_text(stored, "stdout");
  out.flush();
  err << recorded_text(stored, "stderr");
  err << ("[vouchtrail] recorded event " + std::to_string(stored.sequence) + " with exit code " +
          std::to_string(result.exit_code) + "\n");
  err.flush();
  return ExitStatus{result.exit_code};
}

}  // namespace vt::cli
