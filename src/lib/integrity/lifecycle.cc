#include "integrity/lifecycle.h"

#include <array>
#include <utility>

#include "format/record_json.h"
#include "format/rfc3339.h"
#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/random.h"
#include "integrity/redact.h"

namespace vt::integrity {

std::string current_timestamp(const os::Clock& clock) { return format::format_rfc3339(clock.now()); }

Result<std::string> new_receipt_id() {
  std::array<uint8_t, 16> bytes;
  Status drawn = fill_random(bytes.data(), bytes.size());
  if (!drawn.ok()) return std::move(drawn).error();
  return "vt_" + hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<format::Receipt> create_receipt(format::Subject subject, format::Policy policy,
                                       const os::Clock& clock) {
  auto id = new_receipt_id();
  if (!id.ok()) return std::move(id).error();
  std::string now = current_timestamp(clock);
  format::Receipt receipt;
  receipt.format = kFormatId;
  receipt.receipt_id = std::move(id).value();
  receipt.created_at = now;
  receipt.updated_at = std::move(now);
  receipt.state = format::ReceiptState::kOpen;
  receipt.subject = std::move(subject);
  receipt.policy = std::move(policy);
  receipt.chain_head = kGenesis;
  return receipt;
}

Status append_event(format::Receipt& receipt, NewEvent event, const os::Clock& clock,
                    const os::Environment& environment) {
  if (receipt.state == format::ReceiptState::kSealed) {
    return Error{ErrorKind::kInvalidInput, "receipt is sealed; start a new receipt for additional events"};
  }
  VT_RETURN_IF_ERROR(check_chain(receipt));

  std::vector<std::string> values =
      collect_redaction_values(event.redactions, receipt.policy.redact_environment, environment);
  redact_json(event.input, values);
  redact_json(event.output, values, event.cut_output_texts);
  if (event.command) {
    for (std::string& word : *event.command) word = redact_text(word, values);
  }

  format::Event built;
  built.sequence = receipt.events.size() + 1;
  built.timestamp = current_timestamp(clock);
  built.kind = std::move(event.kind);
  built.tool = std::move(event.tool);
  built.command = std::move(event.command);
  built.input = std::move(event.input);
  built.output = std::move(event.output);
  built.exit_code = event.exit_code;
  built.artifacts = std::move(event.artifacts);
  built.previous_hash = receipt.chain_head;
  auto hash = event_hash(built);
  if (!hash.ok()) return std::move(hash).error();

  built.hash = std::move(hash).value();
  receipt.chain_head = built.hash;
  receipt.events.push_back(std::move(built));
  // A second clock reading: it may be a second past the event's timestamp.
  receipt.updated_at = current_timestamp(clock);
  return {};
}

Status seal_receipt(format::Receipt& receipt, const format::KeyFile& key, const os::Clock& clock) {
  if (receipt.state == format::ReceiptState::kSealed) return Error{ErrorKind::kInvalidInput, "receipt is already sealed"};
  if (receipt.events.empty()) {
    return Error{ErrorKind::kInvalidInput, "cannot seal an empty receipt; record at least one event"};
  }
  VT_RETURN_IF_ERROR(check_chain(receipt));
  auto signing_key = signing_key_from_key_file(key);
  if (!signing_key.ok()) return std::move(signing_key).error();

  // The signed contents already say "sealed" and carry the sealing time.
  // They are prepared on a copy so that a failure below leaves the caller's
  // receipt as it was.
  format::Receipt sealed = receipt;
  std::string now = current_timestamp(clock);
  sealed.state = format::ReceiptState::kSealed;
  sealed.updated_at = now;
  auto bundle = bundle_bytes(sealed);
  if (!bundle.ok()) return std::move(bundle).error();
  auto digest = digest_hex(bundle.value());
  if (!digest.ok()) return std::move(digest).error();
  auto signature = signing_key.value().sign(bundle.value());
  if (!signature.ok()) return std::move(signature).error();

  sealed.proof = format::Proof{"Ed25519", key.public_key, std::move(now), std::move(digest).value(),
                               base64_encode(signature.value())};
  receipt = std::move(sealed);
  return {};
}

Result<std::string> bundle_bytes(const format::Receipt& receipt) {
  return format::encode_bundle(receipt);
}

}  // namespace vt::integrity
