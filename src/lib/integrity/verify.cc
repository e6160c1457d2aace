#include "integrity/verify.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "format/bundle_writer.h"
#include "format/ordered_writer.h"
#include "format/receipt_file.h"
#include "format/receipt_source.h"
#include "format/receipt_stream.h"
#include "format/record_json.h"
#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/digest.h"
#include "integrity/ed25519.h"
#include "integrity/ed25519_point.h"
#include "integrity/lifecycle.h"
#include "os/parallel.h"

namespace vt::integrity {
namespace {

// From this size on, a second thread pays for itself.
constexpr size_t kParallelBundleBytes = size_t{1} << 20;

Error invalid(const char* message) { return Error{ErrorKind::kInvalidInput, message}; }

// A proof's key and signature as bytes, of the sizes a check takes.
struct Signer {
  std::string public_key;
  std::string signature;
  friend bool operator==(const Signer&, const Signer&) = default;
};

std::optional<Signer> signer_of(const std::optional<format::Proof>& proof) {
  if (!proof) return std::nullopt;
  auto public_key = base64_decode(proof->public_key);
  auto signature = base64_decode(proof->signature);
  if (!public_key.ok() || public_key.value().size() != 32 || !signature.ok() || signature.value().size() != 64) {
    return std::nullopt;
  }
  return Signer{std::move(public_key).value(), std::move(signature).value()};
}

// What is learnt from the signed bytes: their digest, and whether the
// signature matches them (false when it was not asked for).
struct SignedBytes {
  std::string digest;
  bool signature_matches = false;
};

// Works out SignedBytes, checking the signature by `signer` when there is
// one (a key that is a curve point and a signature of the right size).
// Fails as making the bundle or its digest does.
using SignedBytesCheck = std::function<Result<SignedBytes>(const Signer* signer)>;

// The checks after the chain: state, proof, bundle digest, signature and
// signing time. Returns the recomputed bundle digest, or the first failure.
Result<std::string> check_signature(const format::Receipt& receipt, const SignedBytesCheck& check_signed) {
  if (receipt.state == format::ReceiptState::kOpen) return invalid("receipt is open and has no signature");
  if (!receipt.proof) return invalid("sealed receipt has no proof");
  const format::Proof& proof = *receipt.proof;
  if (proof.algorithm != "Ed25519") return invalid("unsupported signature algorithm");
  auto public_key = base64_decode(proof.public_key);
  const bool key_ok =
      public_key.ok() && public_key.value().size() == 32 && is_valid_ed25519_public_key(public_key.value());
  auto signature = base64_decode(proof.signature);
  const bool signature_ok = signature.ok() && signature.value().size() == 64;
  std::optional<Signer> signer;
  if (key_ok && signature_ok) signer = Signer{public_key.value(), signature.value()};
  auto signed_bytes = check_signed(signer ? &*signer : nullptr);
  if (!signed_bytes.ok()) return std::move(signed_bytes).error();
  if (signed_bytes.value().digest != proof.bundle_sha256) return invalid("bundle digest does not match signed contents");
  if (!key_ok) return invalid("invalid Ed25519 public key");
  if (!signature_ok) return invalid("invalid Ed25519 signature encoding");
  if (!signed_bytes.value().signature_matches) return invalid("signature does not match signed contents");
  // signed_at sits outside the bundle, so the signature cannot cover it.
  // Sealing writes the same text into the signed updated_at; holding it to
  // that keeps the proof from claiming a signing time nobody signed.
  if (proof.signed_at != receipt.updated_at) return invalid("signing time does not match signed contents");
  return std::move(signed_bytes).value().digest;
}

// Every check in order, on a receipt whose events have been counted and
// chain-checked already (it may hold none of them itself).
VerificationReport make_report(const format::Receipt& receipt, uint64_t event_count, const Status& chain,
                               const SignedBytesCheck& check_signed) {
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
  auto digest = check_signature(receipt, check_signed);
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
  return make_report(receipt, receipt.events.size(), chain, [&](const Signer* signer) -> Result<SignedBytes> {
    auto bundle = bundle_bytes(receipt);
    if (!bundle.ok()) return std::move(bundle).error();
    // The digest and the signature each read the whole bundle; a large one
    // is read by both at the same time.
    SignedBytes result;
    const size_t tasks = signer ? 2 : 1;
    const size_t workers = bundle.value().size() >= kParallelBundleBytes ? 2 : 1;
    auto digests = os::map_in_order<std::string>(tasks, workers, [&](size_t task) -> Result<std::string> {
      if (task == 0) return digest_hex(bundle.value());
      result.signature_matches = ed25519_verify(signer->public_key, bundle.value(), signer->signature);
      return std::string();
    });
    if (!digests.ok()) return std::move(digests).error();
    result.digest = std::move(digests.value()[0]);
    return result;
  });
}

namespace {

// A report that passes every other check must also name one of the
// expected keys, when there are any.
void require_expected_key(VerificationReport& report, const format::Receipt& receipt,
                          std::span<const std::string> expected_keys) {
  if (!report.valid || expected_keys.empty()) return;
  // A valid report means the proof is present and its key is strict
  // base64, the one spelling of those 32 bytes: comparing texts compares keys.
  const std::string& key = receipt.proof->public_key;
  if (std::find(expected_keys.begin(), expected_keys.end(), key) == expected_keys.end()) {
    reject(report, "public key is not an expected key");
  }
}

// A report that passes every check so far must also pass `check`'s.
void require_check(VerificationReport& report, ReadingCheck* check, const format::Receipt& head, uint64_t count) {
  if (!report.valid || check == nullptr) return;
  if (std::optional<std::string> failure = check->finish(head, count)) reject(report, std::move(*failure));
}

// What a streamed pass takes the signed bytes to begin with and to be
// signed by, before it has read the members that decide it.
struct Assumed {
  std::string before_events;
  std::optional<Signer> signer;
};

Result<Assumed> assumed_from(const format::Receipt& head) {
  auto made = format::BundleStream::frame_of(head);
  if (!made.ok()) return std::move(made).error();
  return Assumed{std::move(made).value().before_events, signer_of(head.proof)};
}

struct StreamedPass {
  VerificationReport report;
  // Whether the assumption held, and so the report stands.
  bool held = false;
  // What the receipt read turned out to hold, for another pass.
  std::optional<Assumed> learnt;
};

// A pass over the receipt in `source`, its events handed over one at a
// time. Each event is chain-checked, encoded once for its hash and the
// signed bytes, shown to `check`, and dropped; the signed bytes go by in
// pieces to a second thread that hashes them for the digest and the
// signature. Nothing grows with the receipt. The signed bytes begin with
// members that a stored receipt has after its events, and the signature's
// hash with the key and the signature's first half: they are taken from
// near the end of the text (or from `given`), and when the receipt read
// turns out to hold others, the pass does not hold.
Result<StreamedPass> verify_streamed(format::ReceiptSource& source, std::optional<Assumed> given,
                                     std::span<const std::string> expected_keys, ReadingCheck* check) {
  ChainCheck chain;
  uint64_t count = 0;
  std::optional<Assumed> assumed = std::move(given);
  Sha256 digest;
  std::optional<Ed25519Verifier> verifier;
  os::ChunkPipe pipe(
      [&](std::string_view piece) {
        digest.update(piece);
        if (verifier) verifier->update(piece);
      },
      4);
  std::optional<format::BundleStream> bundle;
  int starts = 0;
  auto start = [&](const format::Receipt& head) {
    // A second list of events would make a second bundle: left to the
    // whole reading, which has its own rule for that.
    if (++starts > 1) return;
    if (check != nullptr) check->start(head);
    if (!assumed) {
      auto made = assumed_from(head);
      if (!made.ok()) return;
      assumed = std::move(made).value();
    }
    if (assumed->signer) verifier.emplace(assumed->signer->public_key, assumed->signer->signature);
    bundle.emplace(assumed->before_events, pipe);
  };
  auto receipt = format::read_receipt_streamed(
      source,
      [&](const format::Event& event) {
        ++count;
        if (!chain.intact()) return;
        // One encoding serves the chain and the bundle.
        auto input = format::encode_event_hash_input_with_place(event);
        if (!input.ok()) {
          chain.add(event, input.error());
          return;
        }
        chain.add(event, std::string_view(input.value().bytes));
        if (!chain.intact() || starts != 1) return;
        if (bundle) bundle->add_event(event, input.value());
        if (check != nullptr) check->event(event);
      },
      start);
  if (!receipt.ok()) return std::move(receipt).error();
  const format::Receipt& head = receipt.value();
  // No events at all: nothing needed guessing.
  if (starts == 0) start(head);
  if (check != nullptr) check->ended(head, count);

  StreamedPass pass;
  auto learnt = assumed_from(head);
  if (learnt.ok()) pass.learnt = std::move(learnt).value();
  Result<bool> same_start = bundle ? bundle->finish(head) : Result<bool>(false);
  pipe.finish();
  auto bundle_digest = digest.finish_hex();
  const bool matches = verifier && verifier->finish();
  const std::optional<Signer> signer = signer_of(head.proof);
  pass.held = starts == 1 && bundle && assumed && (!same_start.ok() || same_start.value()) &&
              (!signer || signer == assumed->signer);
  pass.report = make_report(head, count, chain.finish(head.chain_head), [&](const Signer*) -> Result<SignedBytes> {
    if (!same_start.ok()) return same_start.error();
    if (!bundle_digest.ok()) return bundle_digest.error();
    return SignedBytes{bundle_digest.value(), matches};
  });
  // A broken chain is decided before the signed bytes matter.
  if (!pass.report.chain_valid) pass.held = true;
  require_expected_key(pass.report, head, expected_keys);
  if (pass.held) require_check(pass.report, check, head, count);
  return pass;
}

// The whole receipt, as the last resort: `check` is shown it as a
// streamed reading would show it.
Result<VerificationReport> verify_whole(const format::ReceiptSource& source, std::span<const std::string> expected_keys,
                                        ReadingCheck* check) {
  auto receipt = format::read_receipt_whole(source);
  if (!receipt.ok()) return std::move(receipt).error();
  VerificationReport report = verify_receipt(receipt.value(), expected_keys);
  if (check == nullptr) return report;
  std::vector<format::Event> events = std::move(receipt.value().events);
  receipt.value().events.clear();
  if (report.valid) {
    check->start(receipt.value());
    for (const format::Event& event : events) check->event(event);
  }
  check->ended(receipt.value(), events.size());
  require_check(report, check, receipt.value(), events.size());
  return report;
}

}  // namespace

Result<VerificationReport> verify_receipt_source(format::ReceiptSource& source,
                                                 std::span<const std::string> expected_keys, ReadingCheck* check) {
  // Streamed passes until one holds: the first guesses, the second knows
  // what the first read. Should the receipt read differently each time
  // (the file changed in place meanwhile), it is read whole once.
  std::optional<Assumed> assumed;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto pass = verify_streamed(source, std::move(assumed), expected_keys, check);
    if (!pass.ok()) return std::move(pass).error();
    if (pass.value().held) return std::move(pass.value().report);
    assumed = std::move(pass.value().learnt);
    if (!assumed) break;
  }
  return verify_whole(source, expected_keys, check);
}

Result<VerificationReport> verify_receipt_file(const std::string& path) {
  auto source = format::ReceiptSource::open(path);
  if (!source.ok()) return std::move(source).error();
  return verify_receipt_source(source.value());
}

Result<VerificationReport> verify_receipt_text(std::string_view text) {
  format::ReceiptSource source = format::ReceiptSource::of_text(text);
  return verify_receipt_source(source);
}

VerificationReport verify_receipt(const format::Receipt& receipt, std::span<const std::string> expected_keys) {
  VerificationReport report = verify_receipt(receipt);
  require_expected_key(report, receipt, expected_keys);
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
  // Only for bundles that hold timestamps, so that every other report
  // keeps its members.
  if (!report.timestamps.empty()) {
    w.key("timestamps");
    w.begin_array();
    for (const ReportedTimestamp& timestamp : report.timestamps) {
      w.begin_object();
      w.key("time");
      w.string(timestamp.time);
      w.key("authority");
      w.string(timestamp.authority);
      w.key("trusted");
      w.boolean(timestamp.trusted);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
  return w.finish();
}

}  // namespace vt::integrity
