// The new and record commands: open a receipt with its key file, and append
// an event that an integration declares itself.

#include "new_record.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/file_write.h"
#include "format/json_reader.h"
#include "format/receipt_file.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/file_write.h"

namespace vt::cli {
namespace {

// One JSON value from an option's text; the message names the option so the
// user knows which of the two texts is wrong.
Result<format::JsonValue> parse_json_argument(std::string_view option, std::string_view text) {
  // Limited to what still fits inside a stored receipt: a deeper value would
  // be recorded and then make every later load of the receipt fail.
  auto value = format::parse_json_value(text, format::kMaxEventValueNesting);
  if (!value.ok()) return with_context(std::string(option) + " is not valid JSON", std::move(value).error());
  return value;
}

// The event as the arguments declare it, with its artifacts already hashed.
Result<integrity::NewEvent> declared_event(const RecordArgs& args, std::vector<format::Artifact> artifacts) {
  auto input = parse_json_argument("--input-json", args.input_json);
  if (!input.ok()) return std::move(input).error();
  auto output = parse_json_argument("--output-json", args.output_json);
  if (!output.ok()) return std::move(output).error();
  return integrity::NewEvent{args.kind,
                             args.tool,
                             std::nullopt,
                             std::move(input).value(),
                             std::move(output).value(),
                             args.exit_code,
                             std::move(artifacts),
                             args.redact};
}

// The checks come in the order users see them: the receipt, the artifacts,
// the JSON texts, the receipt's state. Hashing can take long, so it happens
// before the receipt's lock is taken and never holds up its other writers;
// the receipt is read once before it all the same, so that its own problems
// are still reported first.
Result<format::Receipt> append_declared_event(const RecordArgs& args) {
  std::vector<format::Artifact> artifacts;
  if (!args.artifact.empty()) {
    VT_RETURN_IF_ERROR(format::load_receipt(args.receipt));
    auto hashed = integrity::hash_artifacts(args.artifact);
    if (!hashed.ok()) return std::move(hashed).error();
    artifacts = std::move(hashed).value();
  }
  return format::update_receipt(args.receipt, [&](format::Receipt& receipt) -> Status {
    auto event = declared_event(args, std::move(artifacts));
    if (!event.ok()) return std::move(event).error();
    return integrity::append_event(receipt, std::move(event).value(), os::system_clock(), os::process_environment());
  });
}

}  // namespace

CommandOutcome run_new(const NewArgs& args, std::ostream& out) {
  // Both checks come before anything is created, so a refused new leaves
  // the disk as it was.
  VT_RETURN_IF_ERROR(format::refuse_existing(args.out));
  const std::string key_path = args.key ? *args.key : format::default_key_path(args.out);
  Status free_key = format::refuse_existing(key_path);
  if (!free_key.ok()) {
    // Another new for the same receipt may have made both since the first
    // check: the receipt it took is then what this one was refused for.
    VT_RETURN_IF_ERROR(format::refuse_existing(args.out));
    return std::move(free_key).error();
  }

  format::Subject subject{args.summary, args.actor, args.authorization, args.scope};
  format::Policy policy{args.retention_days, true, args.redact_env};
  auto receipt = integrity::create_receipt(std::move(subject), std::move(policy), os::system_clock());
  if (!receipt.ok()) return std::move(receipt).error();
  // Drawn before the receipt is stored: should the random source fail,
  // nothing at all has been written.
  auto key = integrity::generate_key_file();
  if (!key.ok()) return std::move(key).error();

  // Never replaces a receipt: of several new for one path at once, exactly
  // one gets it.
  Status stored = format::create_receipt_file(args.out, receipt.value());
  if (!stored.ok()) {
    integrity::wipe_private_key(key.value());
    return std::move(stored).error();
  }
  // Created as exclusively as the receipt: two new naming one key file at
  // once must not both succeed, one key silently replacing the other.
  Status key_written = integrity::create_key_file(key_path, key.value());
  integrity::wipe_private_key(key.value());
  if (!key_written.ok()) {
    // A receipt without its key could never be sealed, and would make a
    // retry fail with "already exists": take it back.
    (void)os::remove_file(args.out);
    return std::move(key_written).error();
  }

  const std::string shown_receipt = format::terminal_safe(format::shown_path(args.out));
  out << "Created open receipt " + shown_receipt + "\n";
  out << "Protected signing key " + format::terminal_safe(format::shown_path(key_path)) + "\n";
  out << "Next: vouchtrail run --receipt " + shown_receipt + " -- <command>\n";
  return 0;
}

CommandOutcome run_record(const RecordArgs& args, std::ostream& out) {
  auto stored = append_declared_event(args);
  if (!stored.ok()) return std::move(stored).error();
  const format::Receipt& receipt = stored.value();
  out << "Recorded event " + std::to_string(receipt.events.size()) + " \u00b7 " + receipt.chain_head + "\n";
  return 0;
}

}  // namespace vt::cli
