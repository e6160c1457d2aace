#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/json_value.h"
#include "format/records.h"
#include "integrity/redact.h"
#include "os/clock.h"
#include "os/environment.h"
#include "result.h"

namespace vt::integrity {

// The format identifier; verification compares it byte for byte.
inline constexpr const char* kFormatId = "https://vouchtrail.dev/receipt/v1";

// The clock's current UTC time as YYYY-MM-DDTHH:MM:SSZ, fractions dropped.
std::string current_timestamp(const os::Clock& clock);

// "vt_" + 32 lowercase hex digits from 16 random bytes. Fails only when the
// random source does ("operating system random source failed").
Result<std::string> new_receipt_id();

// A new open receipt without events, stamped with the clock's time. Fails
// only as new_receipt_id does.
Result<format::Receipt> create_receipt(format::Subject subject, format::Policy policy,
                                       const os::Clock& clock);

struct NewEvent {
  std::string kind;
  std::string tool;
  std::optional<std::vector<std::string>> command;
  format::JsonValue input;
  format::JsonValue output;
  std::optional<int32_t> exit_code;
  std::vector<format::Artifact> artifacts;
  std::vector<std::string> redactions;  // literals from the command line
  // The texts in `output` that were cut at a capture limit, each named by
  // the member names leading to it: their tails get the cut rule of
  // redact_text, so that a value split by the cut does not survive in part.
  std::vector<MemberPath> cut_output_texts{};
};

// Refuses a sealed receipt ("receipt is sealed; start a new receipt for
// additional events") and a broken chain, redacts (the variables the policy
// names are read from `environment`), chains and hashes. The receipt is
// unchanged on failure.
Status append_event(format::Receipt& receipt, NewEvent event, const os::Clock& clock,
                    const os::Environment& environment);

// Refuses a sealed ("receipt is already sealed") or empty ("cannot seal an
// empty receipt; record at least one event") receipt, a broken chain and a
// bad key (signing_key_from_key_file's messages); then marks it sealed, sets
// updated_at and signs its bundle. The receipt is unchanged on every
// failure, including an encoder's or OpenSSL's.
Status seal_receipt(format::Receipt& receipt, const format::KeyFile& key, const os::Clock& clock);

// Compact JSON of the receipt without its proof.
Result<std::string> bundle_bytes(const format::Receipt& receipt);

}  // namespace vt::integrity
