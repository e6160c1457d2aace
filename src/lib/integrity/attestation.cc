#include "integrity/attestation.h"

#include <utility>

#include "format/receipt_file.h"
#include "format/receipt_source.h"
#include "format/receipt_stream.h"
#include "format/statement.h"
#include "integrity/base64.h"
#include "integrity/dsse.h"
#include "integrity/keys.h"
#include "integrity/statement_reading.h"
#include "integrity/verify.h"

namespace vt::integrity {
namespace {

Error refuse(std::string message) { return Error{ErrorKind::kInvalidInput, std::move(message)}; }

// Signs a statement with the key that sealed the receipt; `public_key` is
// the key file's, the canonical base64 of the key signing_key_from_key_file
// checked it against.
Result<Attestation> sign_statement(std::string_view statement, const SigningKey& signing_key,
                                   std::string_view public_key) {
  auto key_bytes = base64_decode(public_key);
  if (!key_bytes.ok()) return refuse("key contains invalid base64");
  auto hint = ed25519_key_hint(key_bytes.value());
  if (!hint.ok()) return std::move(hint).error();
  auto envelope = sign_envelope(statement, format::kInTotoPayloadType, signing_key, hint.value());
  if (!envelope.ok()) return std::move(envelope).error();
  return Attestation{std::move(envelope).value(), std::move(hint).value()};
}

}  // namespace

Result<Attestation> attest_sealed_receipt(const format::Receipt& receipt, const format::KeyFile& key) {
  auto signing_key = signing_key_from_key_file(key);
  if (!signing_key.ok()) return std::move(signing_key).error();
  return sign_statement(format::encode_statement(receipt), signing_key.value(), key.public_key);
}

Result<Attestation> attest_receipt_file(const std::string& receipt_path, const std::string& key_path) {
  // Read once: every pass below sees the same bytes, so what is verified
  // is what is signed.
  auto text = format::read_receipt_text(receipt_path);
  if (!text.ok()) return std::move(text).error();
  // The verification gathers the statement's subjects as it reads.
  StatementReading read;
  format::ReceiptSource source = format::ReceiptSource::of_text(text.value());
  auto report = verify_receipt_source(source, {}, &read);
  if (!report.ok()) return std::move(report).error();
  const format::Receipt& head = read.head();
  if (head.state != format::ReceiptState::kSealed) return refuse("receipt is not sealed; seal it first");
  if (!report.value().valid) return refuse("receipt is not valid: " + report.value().message);

  auto key = read_key_file(key_path);
  if (!key.ok()) return std::move(key).error();
  // The signing key holds its own copy of the seed, wiped when it goes.
  auto signing_key = signing_key_from_key_file(key.value());
  const std::string public_key = key.value().public_key;
  wipe_private_key(key.value());
  if (!signing_key.ok()) return std::move(signing_key).error();
  // A valid receipt's proof carries the canonical base64 of its key, as a
  // checked key file does: equal texts are equal keys.
  if (public_key != head.proof->public_key) return refuse("key does not match the receipt's public key");

  auto statement = format::encode_statement(head, read.subjects().subjects(), [&](const format::EventSink& each) {
    auto again = format::decode_receipt_streamed(text.value(), each);
    return again.ok() ? Status() : Status(std::move(again).error());
  });
  // The receipt's text is not needed any more; its statement is.
  std::string().swap(text.value());
  if (!statement.ok()) return std::move(statement).error();
  return sign_statement(statement.value(), signing_key.value(), public_key);
}

std::string envelope_file_text(const Attestation& attestation) {
  // The encoder left room for the newline: no second copy of the payload.
  std::string text = format::encode_envelope(attestation.envelope);
  text += '\n';
  return text;
}

std::string signature_bytes(const Attestation& attestation) {
  // An attestation is made with exactly one signature, which we wrote
  // ourselves in standard base64.
  auto bytes = base64_decode(attestation.envelope.signatures.front().sig);
  return bytes.ok() ? std::move(bytes).value() : std::string();
}

std::string bundle_file_text(const Attestation& attestation) {
  format::BundleMaterial material;
  material.public_key_hint = attestation.key_hint;
  for (const std::string& timestamp : attestation.timestamps) {
    material.signed_timestamps.push_back(base64_encode(timestamp));
  }
  std::string text = format::encode_sigstore_bundle(material, attestation.envelope);
  text += '\n';
  return text;
}

}  // namespace vt::integrity
