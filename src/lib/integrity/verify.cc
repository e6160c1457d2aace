#include "integrity/verify.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "format/bundle_writer.h"
#include "format/ordered_writer.h"
#include "format/receipt_file.h"
#include "format/receipt_stream.h"
#include "format/record_json.h"
#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/digest.h"
#include "integrity/ed25519.h"
#include "integrity/ed25519_point.h"
#include "integrity/lifecycle.h"
#include "os/file_read.h"
#include "os/parallel.h"

namespace vt::integrity {
namespace {

// From this size on, a second thread pays for itself.
constexpr size_t kParallelBundleBytes = size_t{1} << 20;

Error invalid(const char* message) { return Error{ErrorKind::kInvalidInput, message}; }

// The checks after the chain: state, proof, bundle digest, signature and
// signing time. `bundle` makes the signed bytes, only when they are needed.
// Returns the recomputed bundle digest, or the first failure.
Result<std::string> check_signature(const format::Receipt& receipt,
                                    const std::function<Result<std::string>()>& bundle_of) {
  if (receipt.state == format::ReceiptState::kOpen) return invalid("receipt is open and has no signature");
  if (!receipt.proof) return invalid("sealed receipt has no proof");
  const format::Proof& proof = *receipt.proof;
  if (proof.algorithm != "Ed25519") return invalid("unsupported signature algorithm");
  auto bundle = bundle_of();
  if (!bundle.ok()) return std::move(bundle).error();
  auto public_key = base64_decode(proof.public_key);
  const bool key_ok =
      public_key.ok() && public_key.value().size() == 32 && is_valid_ed25519_point(public_key.value());
  auto signature = base64_decode(proof.signature);
  const bool signature_ok = signature.ok() && signature.value().size() == 64;

  // The digest and the signature each read the whole bundle; a large one
  // is read by both at the same time. The verdicts are taken in the same
  // order either way.
  bool signature_matches = false;
  const size_t tasks = key_ok && signature_ok ? 2 : 1;
  const size_t workers = bundle.value().size() >= kParallelBundleBytes ? 2 : 1;
  auto digests = os::map_in_order<std::string>(tasks, workers, [&](size_t task) -> Result<std::string> {
    if (task == 0) return digest_hex(bundle.value());
    signature_matches = ed25519_verify(public_key.value(), bundle.value(), signature.value());
    return std::string();
  });
  if (!digests.ok()) return std::move(digests).error();
  std::string digest = std::move(digests.value()[0]);
  if (digest != proof.bundle_sha256) return invalid("bundle digest does not match signed contents");
  if (!key_ok) return invalid("invalid Ed25519 public key");
  if (!signature_ok) return invalid("invalid Ed25519 signature encoding");
  if (!signature_matches) return invalid("signature does not match signed contents");
  // signed_at sits outside the bundle, so the signature cannot cover it.
  // Sealing writes the same text into the signed updated_at; holding it to
  // that keeps the proof from claiming a signing time nobody signed.
  if (proof.signed_at != receipt.updated_at) return invalid("signing time does not match signed contents");
  return digest;
}

// Every check in order, on a receipt whose events have been counted and
// chain-checked already (it may hold none of them itself).
VerificationReport make_report(const format::Receipt& receipt, uint64_t event_count, const Status& chain,
                               const std::function<Result<std::string>()>& bundle_of) {
  VerificationReport report;
  report.receipt_id = receipt.receipt_id;
  report.event_count = event_count;
  if (receipt.format != kFormatId) {
    report.message = "unsupported receipt format";
    return report;
  }
  if (!chain.ok()) {
    report.message = chain.error().message;
    return report;
  }
  report.chain_valid = true;
  auto digest = check_signature(receipt, bundle_of);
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

}  // namespace

VerificationReport verify_receipt(const format::Receipt& receipt) {
  // The format is checked before the chain, which is only worked out when
  // it is needed.
  const Status chain = receipt.format == kFormatId ? check_chain(receipt) : Status();
  return make_report(receipt, receipt.events.size(), chain, [&] { return bundle_bytes(receipt); });
}

namespace {

// The verdict on a receipt whose events `load` hands over one at a time.
// Each event is chain-checked and added to the signed bytes as it comes,
// and then dropped; while the chain holds, the bundle is the only large
// thing kept. `expected_size` is room to make for it.
Result<VerificationReport> verify_streamed(
    const std::function<Result<format::Receipt>(const format::EventSink&)>& load, size_t expected_size) {
  ChainCheck chain;
  format::BundleWriter bundle(expected_size);
  uint64_t count = 0;
  auto receipt = load([&](const format::Event& event) {
    ++count;
    if (!chain.intact()) return;
    // One encoding serves the chain and the bundle.
    auto input = format::encode_event_hash_input_with_place(event);
    if (!input.ok()) {
      chain.add(event, input.error());
      return;
    }
    chain.add(event, std::string_view(input.value().bytes));
    if (chain.intact()) bundle.add_event(event, input.value());
  });
  if (!receipt.ok()) return std::move(receipt).error();
  const format::Receipt& head = receipt.value();
  return make_report(head, count, chain.finish(head.chain_head), [&] { return bundle.finish(head); });
}

}  // namespace

Result<VerificationReport> verify_receipt_file(const std::string& path) {
  // Room for a bundle as large as the file: the canonical form is smaller
  // than the stored one, and room not written to takes no memory.
  const uint64_t size = std::min<uint64_t>(os::regular_file_size(path), format::kMaxReceiptBytes);
  return verify_streamed(
      [&](const format::EventSink& each) { return format::load_receipt_streamed(path, each); },
      static_cast<size_t>(size));
}

Result<VerificationReport> verify_receipt_text(std::string_view text) {
  return verify_streamed(
      [&](const format::EventSink& each) { return format::decode_receipt_streamed(text, each); }, 0);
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
