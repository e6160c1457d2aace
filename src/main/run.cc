// The run command: execute a command, record its captured result as an event,
// echo what was recorded and end with the command's exit code.

#include "run.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "format/receipt_file.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/lifecycle.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/interrupts.h"
#include "os/process.h"

namespace vt::cli {
namespace {

using format::JsonNumber;
using format::JsonObject;
using format::JsonValue;

// Whole milliseconds between two monotonic readings, rounded down; a second
// reading before the first (never expected) counts as no time at all.
uint64_t elapsed_ms(std::chrono::nanoseconds start, std::chrono::nanoseconds end) {
  if (end <= start) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

// The cut at the capture limit was made on bytes, so a character split there
// decodes to one U+FFFD at the end.
JsonValue captured_stream(const os::CapturedStream& stream) {
  JsonObject object;
  object.emplace("text", JsonValue(format::to_lossy_utf8(stream.head)));
  object.emplace("truncated", JsonValue(stream.truncated));
  return object;
}

// The texts that the capture limit cut short, for the redaction of their
// ends: a value split by the cut must not be stored in part.
std::vector<integrity::MemberPath> cut_texts(const os::ProcessResult& result) {
  std::vector<integrity::MemberPath> cut;
  if (result.out.truncated) cut.push_back({"stdout", "text"});
  if (result.err.truncated) cut.push_back({"stderr", "text"});
  return cut;
}

JsonValue run_output(const os::ProcessResult& result, uint64_t duration_ms) {
  JsonObject object;
  object.emplace("stdout", captured_stream(result.out));
  object.emplace("stderr", captured_stream(result.err));
  object.emplace("duration_ms", JsonValue(JsonNumber::from_unsigned(duration_ms)));
  object.emplace("spawn_error", result.spawn_error ? JsonValue(*result.spawn_error) : JsonValue(nullptr));
  return object;
}

Result<std::string> working_directory_text() {
  auto cwd = os::working_directory();
  if (!cwd.ok()) return with_context("could not determine working directory", std::move(cwd).error());
  // The command has already run by now: a directory name that is not UTF-8
  // is kept with U+FFFD in place of its bad bytes rather than losing the
  // whole event.
  return format::to_lossy_utf8(cwd.value());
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

}  // namespace

CommandOutcome run_run(const RunArgs& args, std::ostream& out, std::ostream& err) {
  // Loaded up front only to refuse a sealed receipt before anything runs;
  // the event goes to the version found after the command ends.
  {
    auto receipt = format::load_receipt(args.receipt);
    if (!receipt.ok()) return std::move(receipt).error();
    if (receipt.value().state == format::ReceiptState::kSealed) {
      return Error{ErrorKind::kInvalidInput, "receipt is sealed; start a new receipt"};
    }
  }

  // Interrupting a run must not lose its evidence: from here until the
  // event is stored, the interrupt signals (os::interrupt_signals) go to the
  // command (while it runs) and do not end us; once the command has ended
  // they change nothing.
  std::optional<os::InterruptHold> interrupts;
  interrupts.emplace();
  const os::Clock& clock = os::system_clock();
  const auto started = clock.monotonic();
  const os::ProcessResult result = os::run_process(args.command);
  const auto ended = clock.monotonic();

  // Hashed only now, so files the command wrote are recorded as it left them.
  auto artifacts = integrity::hash_artifacts(args.artifact);
  if (!artifacts.ok()) return std::move(artifacts).error();
  auto cwd = working_directory_text();
  if (!cwd.ok()) return std::move(cwd).error();

  integrity::NewEvent event;
  event.kind = "command";
  event.tool = args.tool;
  event.command = args.command;
  event.input = JsonObject{{"cwd", JsonValue(std::move(cwd).value())}};
  event.output = run_output(result, elapsed_ms(started, ended));
  event.exit_code = result.exit_code;
  event.artifacts = std::move(artifacts).value();
  event.redactions = args.redact;
  event.cut_output_texts = cut_texts(result);

  // Appended to the receipt as it is on disk now: the command may have run
  // for a long time, and an event recorded meanwhile must not be lost.
  auto stored = format::update_receipt(args.receipt, [&](format::Receipt& receipt) {
    return integrity::append_event(receipt, std::move(event), clock, os::process_environment());
  });
  if (!stored.ok()) return std::move(stored).error();
  // Stored: an interrupt may end the echo as it would any program's output.
  interrupts.reset();

  // Echo what was stored (cut, decoded and redacted), not the raw streams.
  // Standard output is flushed first so that the two keep their order when
  // both lead to the same terminal.
  const format::Event& recorded = stored.value().events.back();
  out << recorded_text(recorded, "stdout");
  out.flush();
  err << recorded_text(recorded, "stderr");
  err << ("[vouchtrail] recorded event " + std::to_string(recorded.sequence) + " with exit code " +
          std::to_string(result.exit_code) + "\n");
  err.flush();
  return result.exit_code;
}

}  // namespace vt::cli
