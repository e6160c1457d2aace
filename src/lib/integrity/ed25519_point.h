#pragma once

#include <string_view>

namespace vt::integrity {

// RFC 8032 5.1.3 point decoding check of a 32-byte public key: y below p,
// x recoverable, and not (x == 0 with the sign bit set).
bool is_valid_ed25519_point(std::string_view public_key);

}  // namespace vt::integrity
