#include "format/json_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace vt::format {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// from_chars reports both overflow and underflow as out of range. Telling
// them apart needs only the sign of the decimal magnitude: the literal is
// 0.d1d2... times 10^m with d1 its first non-zero digit, and out-of-range
// values lie far beyond 10^0 on either side. m is the digits' part plus the
// exponent, and both can be huge (a million leading zeros against an
// exponent of a billion), so neither may be cut short before they are added.
bool overflows(std::string_view literal) {
  size_t i = literal[0] == '-' ? 1 : 0;
  // Bounded by the literal's length, so it cannot overflow.
  int64_t digits_part = 0;
  bool seen_nonzero = false;
  bool in_fraction = false;
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    if (literal[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (!seen_nonzero && literal[i] != '0') seen_nonzero = true;
    if (!in_fraction && seen_nonzero) ++digits_part;
    if (in_fraction && !seen_nonzero) --digits_part;
  }
  // Zero is in range whatever its exponent.
  if (!seen_nonzero) return false;
  if (i == literal.size()) return digits_part > 0;
  ++i;
  bool negative = false;
  if (literal[i] == '+' || literal[i] == '-') negative = literal[i++] == '-';
  while (i + 1 < literal.size() && literal[i] == '0') ++i;
  const std::string_view exponent_digits = literal.substr(i);
  // An exponent of 19 digits or more outweighs any digits' part a text in
  // memory can hold, so its sign alone decides.
  if (exponent_digits.size() >= 19) return !negative;
  int64_t exponent = 0;
  for (const char c : exponent_digits) exponent = exponent * 10 + (c - '0');
  return digits_part + (negative ? -exponent : exponent) > 0;
}

// The literal breaks off at `length`: on a byte that does not fit, which
// counts as consumed, or at the end of the text.
NumberScan fail(size_t length, const std::string_view text) {
  NumberScan scan;
  if (length < text.size()) {
    scan.status = NumberScan::Status::kInvalid;
    scan.length = length + 1;
  } else {
    scan.status = NumberScan::Status::kCut;
    scan.length = length;
  }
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
