#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/records.h"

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

// Single-line JSON, absent members as null.
std::string report_json(const VerificationReport& report);

}  // namespace vt::integrity
