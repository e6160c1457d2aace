// The new and record commands: open a receipt with its key file, and append
// an event that an integration declares itself.

#include "commands.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/file_io.h"
#include "format/file_lock.h"
#include "format/json_reader.h"
#include "format/load.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"

namespace vt::cli {
namespace {

// One JSON value from an option's text; the message names the option so the
// user knows which of the two texts is wrong.
Result<format::JsonValue> parse_json_argument(std::string_view option, std::string_view text) {
  // Limited to what still fits inside a stored receipt: a deeper value would
  // be recorded and then make every later load of the receipt fail.
  auto value = format::parse_json_value(text, format::kMaxEventValueNesting);
  if (!value.ok()) {
    return Error{ErrorKind::kInvalidInput, std::string(option) + " is not valid JSON: " + value.error().message};
  }
  return value;
}

// Load, append and replace, under the receipt's lock so that a concurrent
// writer cannot slip its event in between our load and our rename and have
// it silently overwritten. Returns the receipt as stored.
Result<format::Receipt> append_declared_event(const RecordArgs& args) {
  auto lock = format::lock_receipt(args.receipt);
  auto loaded = format::load_receipt(args.receipt);
  if (!loaded.ok()) return loaded.error();
  format::Receipt receipt = std::move(loaded).value();

  std::vector<format::Artifact> artifacts;
  artifacts.reserve(args.artifact.size());
  for (const std::string& path : args.artifact) {
    auto artifact = integrity::hash_artifact(path);
    if (!artifact.ok()) return artifact.error();
    artifacts.push_back(std::move(artifact).value());
  }

  auto input = parse_json_argument("--input-json", args.input_json);
  if (!input.ok()) return input.error();
  auto output = parse_json_argument("--output-json", args.output_json);
  if (!output.ok()) return output.error();

  integrity::NewEvent event{args.kind,
                            args.tool,
                            std::nullopt,
                            std::move(input).value(),
                            std::move(output).value(),
                            args.exit_code,
                            std::move(artifacts),
                            args.redact};
  Status appended = integrity::append_event(receipt, std::move(event));
  if (!appended.ok()) return appended.error();

  Status written = format::write_receipt(args.receipt, receipt);
  if (!written.ok()) return written.error();
  return receipt;
}

}  // namespace

std::string default_key_path(const std::string& receipt_path) {
  return format::shown_path(receipt_path) + ".key";
}

CommandOutcome run_new(const NewArgs& args, std::ostream& out, std::ostream&) {
  // Both checks come before anything is created, so a refused new leaves
  // the disk as it was.
  Status free_receipt = format::refuse_existing(args.out);
  if (!free_receipt.ok()) return fail(free_receipt.error().message);
  const std::string key_path = args.key ? *args.key : default_key_path(args.out);
  Status free_key = format::refuse_existing(key_path);
  if (!free_key.ok()) return fail(free_key.error().message);

  format::Subject subject{args.summary, args.actor, args.authorization, args.scope};
  format::Policy policy{args.retention_days, true, args.redact_env};
  auto receipt = integrity::create_receipt(std::move(subject), std::move(policy));
  if (!receipt.ok()) return fail(receipt.error().message);
  // Drawn before the receipt is stored: should the random source fail,
  // nothing at all has been written.
  auto key = integrity::generate_key_file();
  if (!key.ok()) return fail(key.error().message);

  Status stored = format::write_receipt(args.out, receipt.value());
  if (!stored.ok()) {
    integrity::wipe_private_key(key.value());
    return fail(stored.error().message);
  }
  // The receipt stays behind when the key cannot be written; the message
  // names the key path, so the user can find both.
  Status key_written = integrity::write_key_file(key_path, key.value());
  integrity::wipe_private_key(key.value());
  if (!key_written.ok()) return fail(key_written.error().message);

  const std::string shown_receipt = format::shown_path(args.out);
  out << "Created open receipt " + shown_receipt + "\n";
  out << "Protected signing key " + format::shown_path(key_path) + "\n";
  out << "Next: vouchtrail run --receipt " + shown_receipt + " -- <command>\n";
  return ExitStatus{0};
}

CommandOutcome run_record(const RecordArgs& args, std::ostream& out, std::ostream&) {
  auto receipt = append_declared_event(args);
  if (!receipt.ok()) return fail(receipt.error().message);
  const format::Receipt& stored = receipt.value();
  out << "Recorded event " + std::to_string(stored.events.size()) + " \u00b7 " + stored.chain_head +
             "\n";
  return ExitStatus{0};
}

}  // namespace vt::cli
