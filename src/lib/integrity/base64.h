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

// What DSSE asks verifiers to accept: the standard alphabet or the URL-safe
// one ("-" and "_" for "+" and "/"), not both in one text, with or without
// the "=" padding (when present, it must be right). Unused bits must still
// be zero. Anything else fails with "invalid base64" (kInvalidInput).
Result<std::string> base64_decode_any(std::string_view text);

}  // namespace vt::integrity
