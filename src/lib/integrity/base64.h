#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace vt::integrity {

// RFC 4648 standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);

// Strict: length a multiple of 4, alphabet and trailing padding only, unused
// bits zero. Anything else fails with "invalid base64" (kInvalidInput).
Result<std::string> base64_decode(std::string_view text);

}  // namespace vt::integrity
