#include "integrity/attestation_verify.h"

#include <array>
#include <utility>
#include <vector>

#include "format/attestation_json.h"
#include "format/receipt_source.h"
#include "format/statement.h"
#include "format/utf8.h"
#include "integrity/base64.h"
#include "integrity/dsse.h"
#include "integrity/lifecycle.h"
#include "integrity/statement_reading.h"
#include "integrity/timestamp_verify.h"
#include "os/file_read.h"

namespace vt::integrity {
namespace {

constexpr const char* kNotAStatement = "attestation is not an in-toto statement of a receipt";
constexpr const char* kBadSignature = "attestation signature does not match the receipt's public key";
constexpr const char* kOtherSubjects = "attestation subjects do not match the receipt";

// The bundle media types whose content is what we write: v0.3 in both of
// its spellings, and the older versions, which differ from it only in
// what a bundle with a certificate or a log entry holds.
constexpr std::array<std::string_view, 4> kBundleMediaTypes = {
    format::kBundleMediaType,
    "application/vnd.dev.sigstore.bundle+json;version=0.3",
    "application/vnd.dev.sigstore.bundle+json;version=0.2",
    "application/vnd.dev.sigstore.bundle+json;version=0.1",
};

// A first member name is short; a start this long holds it after any
// sensible amount of white space.
constexpr size_t kStartBytes = 4096;

bool known_media_type(std::string_view media_type) {
  for (std::string_view known : kBundleMediaTypes) {
    if (media_type == known) return true;
  }
  return false;
}

VerificationReport failed(std::string message) {
  VerificationReport report;
  report.message = std::move(message);
  return report;
}

// Step 1: what the envelope carries, decoded, when it is a statement of
// a receipt.
struct Carried {
  std::string payload;
  std::vector<std::string> signatures;
  std::vector<std::string> timestamps;  // a bundle's, decoded
  format::StatementText statement;
};

// Fills `carried` in place: its statement points into its payload.
bool read_carried(format::AttestationDocument document, Carried& carried) {
  if (!document.well_formed || document.envelope.signatures.empty()) return false;
  if (document.form == format::AttestationForm::kBundle &&
      (!known_media_type(document.media_type) || document.envelope.signatures.size() != 1)) {
    return false;
  }
  auto timestamps = format::read_bundle_timestamps(document.verification_material);
  if (!timestamps.ok()) return false;
  for (const std::string& timestamp : timestamps.value()) {
    // Bytes in a bundle are base64 as protobuf's JSON writes it: standard
    // or URL-safe, padding optional.
    auto decoded = base64_decode_any(timestamp);
    if (!decoded.ok()) return false;
    carried.timestamps.push_back(std::move(decoded).value());
  }
  for (const format::DsseSignature& signature : document.envelope.signatures) {
    auto decoded = base64_decode_any(signature.sig);
    if (!decoded.ok()) return false;
    carried.signatures.push_back(std::move(decoded).value());
  }
  {
    auto payload = base64_decode_any(document.envelope.payload);
    if (!payload.ok()) return false;
    std::string().swap(document.envelope.payload);
    carried.payload = std::move(payload).value();
  }
  if (document.envelope.payload_type != format::kInTotoPayloadType) return false;
  if (!format::check_utf8(carried.payload).ok()) return false;
  auto statement = format::read_statement(carried.payload);
  if (!statement.ok()) return false;
  carried.statement = std::move(statement).value();
  if (carried.statement.type != format::kStatementType || carried.statement.predicate_type != kFormatId ||
      !carried.statement.subject.is_array()) {
    return false;
  }
  return true;
}

// Step 2: signed by the key the predicate names.
bool signed_by_receipt_key(const Carried& carried, const format::Receipt& predicate) {
  if (!predicate.proof) return false;
  auto public_key = base64_decode(predicate.proof->public_key);
  return public_key.ok() && envelope_signed_by(public_key.value(), format::kInTotoPayloadType, carried.payload,
                                               carried.signatures);
}

// Step 5: the timestamps, reported, and with roots each one checked.
void check_timestamps(const Carried& carried, const TimestampRoots& roots, VerificationReport& report) {
  for (const std::string& timestamp : carried.timestamps) {
    auto facts = read_timestamp(timestamp);
    if (!facts.ok()) return reject(report, "timestamp is not from a trusted authority");
    TimestampFacts read = std::move(facts).value();
    report.timestamps.push_back({std::move(read.time), std::move(read.authority), false});
  }
  if (!roots) return;
  if (carried.timestamps.empty()) return reject(report, "no timestamp from a trusted authority");
  for (size_t k = 0; k < carried.timestamps.size(); ++k) {
    // A bundle holds exactly one signature (step 1).
    Status verified = verify_timestamp(carried.timestamps[k], carried.signatures.front(), *roots);
    if (!verified.ok()) return reject(report, verified.error().message);
    report.timestamps[k].trusted = true;
  }
}

}  // namespace

bool is_attestation_file(const std::string& path) {
  auto file = os::InputFile::open(path);
  if (!file.ok()) return false;
  std::string start(kStartBytes, '\0');
  size_t filled = 0;
  while (filled < start.size()) {
    auto got = file.value().read_some(start.data() + filled, start.size() - filled);
    if (!got.ok() || got.value() == 0) break;
    filled += got.value();
  }
  start.resize(filled);
  return is_attestation_text(start);
}

bool is_attestation_text(std::string_view text) {
  return format::attestation_form_of(text.substr(0, kStartBytes)).has_value();
}

Result<VerificationReport> verify_attestation_text(std::string text, std::span<const std::string> expected_keys,
                                                   const TimestampRoots& timestamp_roots,
                                                   std::optional<std::string>* carried_receipt) {
  auto document = format::read_attestation(text);
  if (!document.ok()) return with_context("invalid attestation JSON", std::move(document).error());
  // The envelope holds the payload now; the file's text is not needed.
  std::string().swap(text);

  Carried carried;
  if (!read_carried(std::move(document).value(), carried)) return failed(kNotAStatement);
  // The predicate is verified as a stored receipt (step 3) in the one
  // reading that also tells the other steps what they need of it; the
  // steps' messages still come in their order.
  StatementReading read;
  format::ReceiptSource source = format::ReceiptSource::of_text(carried.statement.predicate);
  auto predicate = verify_receipt_source(source, expected_keys, &read);
  if (!predicate.ok()) return failed(kNotAStatement);
  if (carried_receipt != nullptr) carried_receipt->emplace(carried.statement.predicate);
  if (!signed_by_receipt_key(carried, read.head())) {
    VerificationReport report = failed(kBadSignature);
    report.receipt_id = read.head().receipt_id;
    report.event_count = read.event_count();
    return report;
  }
  VerificationReport report = std::move(predicate).value();
  if (!report.valid) return report;
  if (carried.statement.subject != read.subjects().to_json()) {
    reject(report, kOtherSubjects);
    return report;
  }
  check_timestamps(carried, timestamp_roots, report);
  return report;
}

}  // namespace vt::integrity
