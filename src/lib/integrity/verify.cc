#include "integrity/verify.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "format/ordered_writer.h"
#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/digest.h"
#include "integrity/ed25519.h"
#include "integrity/ed25519_point.h"
#include "integrity/lifecycle.h"

namespace vt::integrity {
namespace {

Error invalid(const char* message) { return Error{ErrorKind::kInvalidInput, message}; }

// The checks after the chain: state, proof, bundle digest, signature and
// signing time. Returns the recomputed bundle digest, or the first failure.
Result<std::string> check_signature(const format::Receipt& receipt) {
  if (receipt.state == format::ReceiptState::kOpen) return invalid("receipt is open and has no signature");
  if (!receipt.proof) return invalid("sealed receipt has no proof");
  const format::Proof& proof = *receipt.proof;
  if (proof.algorithm != "Ed25519") return invalid("unsupported signature algorithm");
  auto bundle = bundle_bytes(receipt);
  if (!bundle.ok()) return std::move(bundle).error();
  auto digest = digest_hex(bundle.value());
  if (!digest.ok()) return digest;
  if (digest.value() != proof.bundle_sha256) return invalid("bundle digest does not match signed contents");
  auto public_key = base64_decode(proof.public_key);
  if (!public_key.ok() || public_key.value().size() != 32 || !is_valid_ed25519_point(public_key.value())) {
    return invalid("invalid Ed25519 public key");
  }
  auto signature = base64_decode(proof.signature);
  if (!signature.ok() || signature.value().size() != 64) return invalid("invalid Ed25519 signature encoding");
  if (!ed25519_verify(public_key.value(), bundle.value(), signature.value())) {
    return invalid("signature does not match signed contents");
  }
  // signed_at sits outside the bundle, so the signature cannot cover it.
  // Sealing writes the same text into the signed updated_at; holding it to
  // that keeps the proof from claiming a signing time nobody signed.
  if (proof.signed_at != receipt.updated_at) return invalid("signing time does not match signed contents");
  return digest;
}

}  // namespace

VerificationReport verify_receipt(const format::Receipt& receipt) {
  VerificationReport report;
  report.receipt_id = receipt.receipt_id;
  report.event_count = receipt.events.size();
  if (receipt.format != kFormatId) {
    report.message = "unsupported receipt format";
    return report;
  }
  Status chain = check_chain(receipt);
  if (!chain.ok()) {
    report.message = chain.error().message;
    return report;
  }
  report.chain_valid = true;
  auto digest = check_signature(receipt);
  if (!digest.ok()) {
    report.message = std::move(digest).error().message;
    return report;
  }
  report.valid = true;
  report.signature_valid = true;
  report.bundle_sha256 = std::move(digest).value();
  report.message = "receipt chain and Ed25519 signature are valid";
  return report;
}

VerificationReport verify_receipt(const format::Receipt& receipt, std::span<const std::string> expected_keys) {
  VerificationReport report = verify_receipt(receipt);
  if (!report.valid || expected_keys.empty()) return report;
  // A valid report means the proof is present and its key is strict
  // base64, the one spelling of those 32 bytes: comparing texts compares keys.
  const std::string& key = receipt.proof->public_key;
  if (std::find(expected_keys.begin(), expected_keys.end(), key) == expected_keys.end()) {
    reject(report, "public key is not an expected key");
  }
  return report;
}

void reject(VerificationReport& report, std::string message) {
  report.valid = false;
  report.signature_valid = false;
  report.bundle_sha256.reset();
  report.message = std::move(message);
}

std::string report_json(const VerificationReport& report) {
  auto optional_text = [](format::JsonWriter& w, const std::optional<std::string>& text) {
    if (text) {
      w.string(*text);
    } else {
      w.null();
    }
  };
  format::SingleLineWriter w;
  w.begin_object();
  w.key("valid");
  w.boolean(report.valid);
  w.key("receipt_id");
  optional_text(w, report.receipt_id);
  w.key("event_count");
  w.unsigned_integer(report.event_count);
  w.key("chain_valid");
  w.boolean(report.chain_valid);
  w.key("signature_valid");
  w.boolean(report.signature_valid);
  w.key("bundle_sha256");
  optional_text(w, report.bundle_sha256);
  w.key("message");
  w.string(report.message);
  w.end_object();
  return w.finish();
}

}  // namespace vt::integrity
