#include "format/number_form.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace vt::format {
namespace {

// The shortest digits that read back as the same double (the closest of
// them when several exist), without leading or trailing zeros, and the
// decimal exponent of the first digit.
struct Digits {
  char text[24];
  int count;
  int exponent;
};

// `magnitude` is finite and positive.
Digits shortest_digits(double magnitude) {
  char buf[32];
  // Without a precision, the scientific form carries exactly the shortest
  // round-trip digits: "d.ddde+XX".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  assert(ec == std::errc());
  (void)ec;
  Digits d{};
  const char* p = buf;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') d.text[d.count++] = *p;
  }
  while (d.count > 1 && d.text[d.count - 1] == '0') --d.count;
  ++p;  // 'e'
  const bool negative = *p == '-';
  int exponent = 0;
  for (++p; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative ? -exponent : exponent;
  return d;
}

void append_exponent_form(std::string& out, const Digits& d, int exponent) {
  out.push_back(d.text[0]);
  if (d.count > 1) {
    out.push_back('.');
    out.append(d.text + 1, d.count - 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out.append(std::to_string(exponent < 0 ? -exponent : exponent));
}

// The digits with a decimal point after the first `whole`, 0 < whole < count.
void append_split(std::string& out, const Digits& d, int whole) {
  out.append(d.text, whole);
  out.push_back('.');
  out.append(d.text + whole, d.count - whole);
}

}  // namespace

void append_ecmascript_number(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (value == 0) {
    out.push_back('0');
    return;
  }
  if (value < 0) out.push_back('-');
  if (std::isinf(value)) {
    out.append("Infinity");
    return;
  }
  const Digits d = shortest_digits(std::fabs(value));
  const int k = d.count;
  const int n = d.exponent + 1;  // Position of the decimal point.
  if (k <= n && n <= 21) {
    out.append(d.text, k);
    out.append(n - k, '0');
  } else if (0 < n && n <= 21) {
    append_split(out, d, n);
  } else if (-6 < n && n <= 0) {
    out.append("0.");
    out.append(-n, '0');
    out.append(d.text, k);
  } else {
    append_exponent_form(out, d, n - 1);
  }
}

void append_pretty_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out.append("0.0");
    return;
  }
  const Digits d = shortest_digits(std::fabs(value));
  const int k = d.count;
  const int e = d.exponent;
  if (e < -5 || e > 15) {
    append_exponent_form(out, d, e);
  } else if (e < 0) {
    out.append("0.");
    out.append(-e - 1, '0');
    out.append(d.text, k);
  } else if (e < k - 1) {
    append_split(out, d, e + 1);
  } else {
    out.append(d.text, k);
    out.append(e - k + 1, '0');
    out.append(".0");
  }
}

std::string ecmascript_number(double d) {
  std::string out;
  append_ecmascript_number(out, d);
  return out;
}

std::string pretty_double(double d) {
  std::string out;
  append_pretty_double(out, d);
  return out;
}

}  // namespace vt::format
