#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/receipt_source.h"
#include "format/records.h"
#include "result.h"

namespace vt::integrity {

// A timestamp a Sigstore bundle carries, as verify reports it.
struct ReportedTimestamp {
  std::string time;       // RFC 3339 UTC, whole seconds
  std::string authority;  // its certificate's common name, else subject
  bool trusted = false;   // checked against the roots the verifier gave
};

struct VerificationReport {
  bool valid = false;
  std::optional<std::string> receipt_id;
  uint64_t event_count = 0;
  bool chain_valid = false;
  bool signature_valid = false;
  std::optional<std::string> bundle_sha256;
  std::string message;
  // Only a bundle's, and only once its attestation has passed every other
  // check; empty otherwise.
  std::vector<ReportedTimestamp> timestamps{};
};

// Never fails; the first failing check names itself in `message`.
VerificationReport verify_receipt(const format::Receipt& receipt);

// As above, and a receipt that passes every check must also carry one of
// `expected_keys` (base64 public keys as the proof stores them), else
// "public key is not an expected key". With no expected key it is the
// check above: the receipt's own key is then all there is to trust.
VerificationReport verify_receipt(const format::Receipt& receipt, std::span<const std::string> expected_keys);

// Turns a passing report into a failed one with `message`: the chain stays
// checked, while the verdict, the signature flag and the digest go, as in
// every failed report.
void reject(VerificationReport& report, std::string message);

// Sees what a verification reads, to hold the file to more than the
// receipt's own checks (a page to the page its receipt makes). Each
// reading of the receipt starts it afresh.
class ReadingCheck {
 public:
  virtual ~ReadingCheck() = default;
  // The events begin; `head` as format::EventsStart has it: the chain head
  // and proof may be guesses.
  virtual void start(const format::Receipt& head) = 0;
  // Each event in order, while the chain holds.
  virtual void event(const format::Event& event) = 0;
  // The reading is done; `receipt` holds every member but the events, of
  // which there were `event_count`. Asked only when the receipt passed
  // every other check. The failure's message, or nothing.
  virtual std::optional<std::string> finish(const format::Receipt& receipt, uint64_t event_count) = 0;
  // A reading that found a receipt ended, whatever its verdict: `receipt`
  // as read (no guesses), without its events, of which there were
  // `event_count`. The last call is of the reading the report stands on.
  virtual void ended(const format::Receipt& receipt, uint64_t event_count) {
    static_cast<void>(receipt);
    static_cast<void>(event_count);
  }
};

// verify_receipt (with `expected_keys`) of the receipt in `source`, read as
// format::read_receipt_streamed reads it and failing with its messages,
// but holding neither the file, its events nor the signed bytes whole: a
// receipt of a million events is verified in a few megabytes. A receipt
// whose members are not where the stored form puts them is read twice
// (from the same bytes, whatever the file is). When `check` is given and
// the receipt passes every other check, a failure `check` finds is the
// report's.
Result<VerificationReport> verify_receipt_source(format::ReceiptSource& source,
                                                 std::span<const std::string> expected_keys = {},
                                                 ReadingCheck* check = nullptr);

// verify_receipt_source of the file at `path` (JSON or a page).
Result<VerificationReport> verify_receipt_file(const std::string& path);

// The same for a file's text (valid UTF-8), read as decode_receipt reads it.
Result<VerificationReport> verify_receipt_text(std::string_view text);

// Single-line JSON, absent members as null.
std::string report_json(const VerificationReport& report);

}  // namespace vt::integrity
