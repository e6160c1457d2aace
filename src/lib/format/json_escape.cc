#include "format/json_escape.h"

#include <algorithm>
#include <array>

namespace vt::format {
namespace {

// For each byte, 0 if it is copied as it is, otherwise the letter after the
// backslash ('u' for the \u00xx form).
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();

// UTF-8 byte order is code point order, which is UTF-16 order except that
// characters U+E000..U+FFFF (lead bytes EE, EF) come after the surrogate
// pairs of characters above U+FFFF (lead bytes F0..F4). Moving EE and EF to
// the top of the byte order fixes that, and being a permutation of bytes it
// stays a total order even for text that is not valid UTF-8.
constexpr unsigned utf16_rank(unsigned char byte) {
  if (byte == 0xEE || byte == 0xEF) return byte + 0x12;
  if (byte >= 0xF0) return byte - 2;
  return byte;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* run = p;
    p = skip_plain_bytes(p, end);
    while (p != end && kEscape[static_cast<unsigned char>(*p)] == 0) ++p;
    out.append(run, p - run);
    if (p == end) break;
    const char letter = kEscape[static_cast<unsigned char>(*p)];
    out.push_back('\\');
    out.push_back(letter);
    if (letter == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      out.append("00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
    ++p;
  }
  out.push_back('"');
}

int compare_utf16(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const auto diff = std::mismatch(a.begin(), a.begin() + common, b.begin());
  if (diff.first == a.begin() + common) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  const unsigned x = utf16_rank(static_cast<unsigned char>(*diff.first));
  const unsigned y = utf16_rank(static_cast<unsigned char>(*diff.second));
  return x < y ? -1 : 1;
}

}  // namespace vt::format
