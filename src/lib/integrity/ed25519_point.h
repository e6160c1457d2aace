#pragma once

#include <string_view>

namespace vt::integrity {

// RFC 8032 5.1.3 point decoding check of a 32-byte public key: y below p,
// x recoverable, and not (x == 0 with the sign bit set).
bool is_valid_ed25519_point(std::string_view public_key);

// A public key a signature can be checked with: a point as above that is
// not one of the eight of order 1, 2, 4 or 8. No private key gives such a
// point, and with one of them a signature that anyone can make (R the
// identity, S zero, for the identity itself) verifies for any message, so
// the key proves nothing. A key with a part of large order is not refused.
bool is_valid_ed25519_public_key(std::string_view public_key);

}  // namespace vt::integrity
