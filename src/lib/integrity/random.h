#pragma once

#include <cstddef>
#include <cstdint>

#include "result.h"

namespace vt::integrity {

// Fills `size` bytes from the operating system's random source (through
// OpenSSL); on failure the bytes are wiped and the error is
// "operating system random source failed".
Status fill_random(uint8_t* out, size_t size);

}  // namespace vt::integrity
