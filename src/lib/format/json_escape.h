#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vt::format {

// Appends `text` as a quoted JSON string. Every encoding escapes alike: the
// quote, the backslash and the controls below U+0020, nothing else; other
// bytes, non-ASCII included, are copied as they are.
void append_escaped(std::string& out, std::string_view text);

// The first position from `p` on where the eight bytes starting there are
// not all plain ASCII (below 0x80, not a control, quote or backslash), or
// where fewer than eight are left: the long plain runs of a string are
// stepped over a word at a time, and the caller looks at the rest byte by
// byte.
inline const char* skip_plain_bytes(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  auto has_zero_byte = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // With no high bit set, each test below is exact for "some byte is".
    if ((w & kHighs) != 0 || ((w - kOnes * 0x20) & ~w & kHighs) != 0 || has_zero_byte(w ^ (kOnes * '"')) ||
        has_zero_byte(w ^ (kOnes * '\\'))) {
      break;
    }
    p += 8;
  }
  return p;
}

// Orders two keys as their UTF-16 code unit sequences would (the canonical
// member order): negative, zero or positive like memcmp.
int compare_utf16(std::string_view a, std::string_view b);

}  // namespace vt::format
