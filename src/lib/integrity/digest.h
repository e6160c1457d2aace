#pragma once

#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::integrity {

// Two lowercase hex digits per byte, high nibble first.
std::string hex(std::string_view bytes);

// SHA-256 of `bytes` as 64 lowercase hex digits.
std::string digest_hex(std::string_view bytes);

// Streams the file through one 32768-byte buffer. Messages:
//   "could not read artifact <shown>: <system error text>"  (open failed)
//   "could not hash artifact <shown>: <system error text>"  (read failed)
Result<format::Artifact> hash_artifact(const std::string& path);

}  // namespace vt::integrity
