#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::integrity {

struct VerificationReport {
  bool valid = false;
  std::optional<std::string> receipt_id;
  uint64_t event_count = 0;
  bool chain_valid = false;
  bool signature_valid = false;
  std::optional<std::string> bundle_sha256;
  std::string message;
};

// Never fails; the first failing check names itself in `message`.
VerificationReport verify_receipt(const format::Receipt& receipt);

// verify_receipt of the receipt stored at `path` (JSON or a page), reading
// it as load_receipt does and failing with its messages, but holding
// neither the file nor its events whole: a receipt of a million events is
// verified in less memory than its file takes.
Result<VerificationReport> verify_receipt_file(const std::string& path);

// The same for a file's text, read as decode_receipt reads it.
Result<VerificationReport> verify_receipt_text(std::string_view text);

// Single-line JSON, absent members as null.
std::string report_json(const VerificationReport& report);

}  // namespace vt::integrity
