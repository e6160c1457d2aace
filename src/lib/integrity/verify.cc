#include "integrity/verify.h"

#include <optional>

#include "format/ordered_writer.h"
#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"

namespace vt::integrity {
namespace {

// The checks after the chain: state, proof, bundle digest, signature and
// signing time.
// Returns the failure message, or nothing and the recomputed digest.
std::optional<std::string> check_signature(const format::Receipt& receipt,
                                           std::string& digest) {
  if (receipt.state == format::ReceiptState::kOpen) {
    return "receipt is open and has no signature";
  }
  if (!receipt.proof) return "sealed receipt has no proof";
  const format::Proof& proof = *receipt.proof;
  if (proof.algorithm != "Ed25519") return "unsupported signature algorithm";
  auto bundle = bundle_bytes(receipt);
  if (!bundle.ok()) return bundle.error().message;
  digest = digest_hex(bundle.value());
  if (digest != proof.bundle_sha256) return "bundle digest does not match signed contents";
  std::optional<std::string> public_key = base64_decode(proof.public_key);
  if (!public_key || public_key->size() != 32 || !is_valid_ed25519_point(*public_key)) {
    return "invalid Ed25519 public key";
  }
  std::optional<std::string> signature = base64_decode(proof.signature);
  if (!signature || signature->size() != 64) return "invalid Ed25519 signature encoding";
  if (!ed25519_verify(*public_key, bundle.value(), *signature)) {
    return "signature does not match signed contents";
  }
  // signed_at sits outside the bundle, so the signature cannot cover it.
  // Sealing writes the same text into the signed updated_at; holding it to
  // that keeps the proof from claiming a signing time nobody signed.
  if (proof.signed_at != receipt.updated_at) return "signing time does not match signed contents";
  return std::nullopt;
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
  std::string digest;
  if (std::optional<std::string> failure = check_signature(receipt, digest)) {
    report.message = std::move(*failure);
    return report;
  }
  report.valid = true;
  report.signature_valid = true;
  report.bundle_sha256 = std::move(digest);
  report.message = "receipt chain and Ed25519 signature are valid";
  return report;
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
