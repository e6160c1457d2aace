/*
 * Makes text printable on a terminal in two steps: invalid UTF-8 is replaced first, then control
 * characters are escaped in a byte-by-byte pass. The order matters, because starts_c1 recognises
 * C1 controls only in valid UTF-8.
 */
#include "format/terminal_text.h"

#include <cstdint>

#include "format/utf8.h"

namespace vt::format {
namespace {

void append_escape(std::string& out, uint32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[(code_point >> 4) & 0xF];
  out += kHex[code_point & 0xF];
}

bool is_c0_or_del(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// In valid UTF-8, U+0080..U+009F are exactly the pairs C2 80..C2 9F.
bool starts_c1(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<uint8_t>(text[i + 1]) >= 0x80 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
}

bool needs_escaping(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_c0_or_del(static_cast<uint8_t>(text[i])) || starts_c1(text, i)) return true;
  }
  return false;
}

}  // namespace

std::string terminal_safe(std::string_view raw) {
  const std::string text = to_lossy_utf8(raw);
  if (!needs_escaping(text)) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (is_c0_or_del(byte)) {
      append_escape(out, byte);
    } else if (starts_c1(text, i)) {
      // After a C2 lead the second byte equals the code point: C2 9B is U+009B. It is skipped too,
      // or it would be copied out alone.
      append_escape(out, static_cast<uint8_t>(text[i + 1]));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vt::format
