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

// The checks come in the order users see them: artifacts before the JSON
// texts, both before the receipt's own state.
Status append_declared_event(const RecordArgs& args, format::Receipt& receipt) {
  auto artifacts = integrity::hash_artifacts(args.artifact);
  if (!artifacts.ok()) return std::move(artifacts).error();
  auto input = parse_json_argument("--input-json", args.input_json);
  if (!input.ok()) return std::move(input).error();
  auto output = parse_json_argument("--output-json", args.output_json);
  if (!output.ok()) return std::move(output).error();

  integrity::NewEvent event{args.kind,
                            args.tool,
                            std::nullopt,
                            std::move(input).value(),
                            std::move(output).value(),
                            args.exit_code,
                            std::move(artifacts).value(),
                            args.redact};
  return integrity::append_event(receipt, std::move(event), os::system_clock(), os::process_environment());
}

}  // namespace

CommandOutcome run_new(const NewArgs& args, std::ostream& out) {
  // Both checks come before anything is created, so a refused new leaves
  // the disk as it was.
  VT_RETURN_IF_ERROR(format::refuse_existing(args.out));
  const std::string key_path = args.key ? *args.key : format::default_key_path(args.out);
  VT_RETURN_IF_ERROR(format::refuse_existing(key_path));

  format::Subject subject{args.summary, args.actor, args.authorization, args.scope};
  format::Policy policy{args.retention_days, true, args.redact_env};
  auto receipt = integrity::create_receipt(std::move(subject), std::move(policy), os::system_clock());
  if (!receipt.ok()) return std::move(receipt).error();
  // Drawn before the receipt is stored: should the random source fail,
  // nothing at all has been written.
  auto key = integrity::generate_key_file();
  if (!key.ok()) return std::move(key).error();

  Status stored = format::write_receipt(args.out, receipt.value());
  if (!stored.ok()) {
    integrity::wipe_private_key(key.value());
    return std::move(stored).error();
  }
  // The receipt stays behind when the key cannot be written; the message
  // names the key path, so the user can find both.
  Status key_written = integrity::write_key_file(key_path, key.value());
  integrity::wipe_private_key(key.value());
  VT_RETURN_IF_ERROR(std::move(key_written));

  const std::string shown_receipt = format::terminal_safe(format::shown_path(args.out));
  out << "Created open receipt " + shown_receipt + "\n";
  out << "Protected signing key " + format::terminal_safe(format::shown_path(key_path)) + "\n";
  out << "Next: vouchtrail run --receipt " + shown_receipt + " -- <command>\n";
  return 0;
}

CommandOutcome run_record(const RecordArgs& args, std::ostream& out) {
  auto stored = format::update_receipt(
      args.receipt, [&](format::Receipt& receipt) { return append_declared_event(args, receipt); });
  if (!stored.ok()) return std::move(stored).error();
  const format::Receipt& receipt = stored.value();
  out << "Recorded event " + std::to_string(receipt.events.size()) + " \u00b7 " + receipt.chain_head + "\n";
  return 0;
}

}  // namespace vt::cli
