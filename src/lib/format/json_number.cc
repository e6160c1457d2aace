#include "format/json_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace vt::format {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// from_chars reports both overflow and underflow as out of range. Telling
// them apart needs only the decimal magnitude: the literal is 0.d1d2... times
// 10^m with d1 its first non-zero digit, and out-of-range values lie far
// beyond 10^0 on either side.
bool overflows(std::string_view literal) {
  size_t i = literal[0] == '-' ? 1 : 0;
  int64_t magnitude = 0;
  bool seen_nonzero = false;
  bool in_fraction = false;
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    if (literal[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (!seen_nonzero && literal[i] != '0') seen_nonzero = true;
    if (!in_fraction && seen_nonzero) ++magnitude;
    if (in_fraction && !seen_nonzero) --magnitude;
  }
  if (i < literal.size()) {
    ++i;
    bool negative = false;
    if (literal[i] == '+' || literal[i] == '-') negative = literal[i++] == '-';
    // Saturate: anything past a million is decided either way.
    int64_t exponent = 0;
    for (; i < literal.size() && exponent < 1'000'000; ++i) exponent = exponent * 10 + (literal[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

NumberScan fail(size_t length, const std::string_view text) {
  NumberScan scan;
  scan.status = NumberScan::Status::kInvalid;
  // The offending byte counts as consumed; at the end there is none.
  scan.length = length < text.size() ? length + 1 : length;
  return scan;
}

}  // namespace

NumberScan scan_number(std::string_view text) {
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  if (i >= text.size() || !is_digit(text[i])) return fail(i, text);

  uint64_t magnitude = 0;
  bool fits = true;
  if (text[i] == '0') {
    ++i;
    if (i < text.size() && is_digit(text[i])) return fail(i, text);
  } else {
    for (; i < text.size() && is_digit(text[i]); ++i) {
      const unsigned digit = static_cast<unsigned>(text[i] - '0');
      if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) fits = false;
      if (fits) magnitude = magnitude * 10 + digit;
    }
  }
  bool integer = true;
  if (i < text.size() && text[i] == '.') {
    integer = false;
    ++i;
    if (i >= text.size() || !is_digit(text[i])) return fail(i, text);
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    integer = false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !is_digit(text[i])) return fail(i, text);
    while (i < text.size() && is_digit(text[i])) ++i;
  }

  NumberScan scan;
  scan.length = i;
  constexpr uint64_t kMostNegative = uint64_t{1} << 63;
  if (integer && fits && !negative) {
    scan.value = JsonNumber::from_unsigned(magnitude);
    return scan;
  }
  if (integer && fits && magnitude != 0 && magnitude <= kMostNegative) {
    // Negate in unsigned arithmetic so that -2^63 does not overflow.
    scan.value = JsonNumber::from_negative(static_cast<int64_t>(0 - magnitude));
    return scan;
  }
  const std::string_view literal = text.substr(0, i);
  double d = 0.0;
  const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), d);
  if (result.ec == std::errc::result_out_of_range) {
    if (overflows(literal)) {
      scan.status = NumberScan::Status::kOutOfRange;
      return scan;
    }
    d = negative ? -0.0 : 0.0;
  }
  scan.value = JsonNumber::from_double(d);
  return scan;
}

}  // namespace vt::format
