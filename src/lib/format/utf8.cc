#include "format/utf8.h"

#include <cstdint>
#include <cstring>

namespace vt::format {
namespace {

// Length of the well-formed sequence starting at `i`, or 0 when the bytes
// there are not one; `*maximal` receives the length of the maximal subpart
// (at least 1) so that callers can substitute it with a single U+FFFD.
size_t sequence_length(std::string_view s, size_t i, size_t* maximal) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  *maximal = 1;
  if (b0 < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<uint8_t>(s[i + k]);
    const uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
    *maximal = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // ASCII runs dominate receipts; skip them without the full decoder,
    // 32 bytes at a time while no byte has its top bit set.
    if (bytes.size() - i >= 32) {
      uint64_t words[4];
      std::memcpy(words, bytes.data() + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0) {
        i += sizeof words;
        continue;
      }
    }
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t maximal;
    const size_t n = sequence_length(bytes, i, &maximal);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t i = 0;
  while (i < bytes.size()) {
    size_t maximal;
    const size_t n = sequence_length(bytes, i, &maximal);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += maximal;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

Status check_utf8(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return Error{ErrorKind::kInvalidInput, "stream did not contain valid UTF-8"};
  return {};
}

Result<std::string> require_utf8(std::string bytes) {
  VT_RETURN_IF_ERROR(check_utf8(bytes));
  return bytes;
}

}  // namespace vt::format
