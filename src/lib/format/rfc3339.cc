#include "format/rfc3339.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vt::format {

namespace {

using os::UtcTime;

constexpr std::string_view kPrematureEnd = "premature end of input";
constexpr std::string_view kInvalidCharacters = "input contains invalid characters";
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kTrailingInput = "trailing input";

Error parse_error(std::string_view description) {
  return Error{ErrorKind::kInvalidInput, std::string(description)};
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Walks the text left to right; every step either consumes what it expects
// or reports why it could not.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  // A fixed number of decimal digits.
  Result<int> digits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end()) return parse_error(kPrematureEnd);
      if (!is_digit(peek())) return parse_error(kInvalidCharacters);
      value = value * 10 + (peek() - '0');
      advance();
    }
    return value;
  }

  // A field of `count` digits that must lie in [low, high].
  Result<int> field(int count, int low, int high) {
    auto value = digits(count);
    if (!value.ok()) return value;
    if (value.value() < low || value.value() > high) return parse_error(kOutOfRange);
    return value;
  }

  // One character out of `allowed`.
  Status expect_one_of(std::string_view allowed) {
    if (at_end()) return parse_error(kPrematureEnd);
    if (allowed.find(peek()) == std::string_view::npos) return parse_error(kInvalidCharacters);
    advance();
    return {};
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

Result<std::chrono::sys_days> parse_date(Cursor& in) {
  auto year = in.field(4, 0, 9999);
  if (!year.ok()) return year.error();
  if (auto s = in.expect_one_of("-"); !s.ok()) return s.error();
  auto month = in.field(2, 1, 12);
  if (!month.ok()) return month.error();
  if (auto s = in.expect_one_of("-"); !s.ok()) return s.error();
  auto day = in.field(2, 1, 31);
  if (!day.ok()) return day.error();
  const std::chrono::year_month_day date{std::chrono::year(year.value()),
                                         std::chrono::month(static_cast<unsigned>(month.value())),
                                         std::chrono::day(static_cast<unsigned>(day.value()))};
  // Catches the 31st of a 30-day month and February 29 outside leap years.
  if (!date.ok()) return parse_error(kOutOfRange);
  return std::chrono::sys_days(date);
}

struct TimeOfDay {
  std::chrono::seconds whole;
  std::chrono::nanoseconds fraction;
};

// Hours, minutes and seconds since midnight, and the fraction kept apart so
// that whole-second arithmetic cannot overflow for any four-digit year.
Result<TimeOfDay> parse_time(Cursor& in) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  auto hour = in.field(2, 0, 23);
  if (!hour.ok()) return hour.error();
  if (auto s = in.expect_one_of(":"); !s.ok()) return s.error();
  auto minute = in.field(2, 0, 59);
  if (!minute.ok()) return minute.error();
  if (auto s = in.expect_one_of(":"); !s.ok()) return s.error();
  auto second = in.field(2, 0, 60);
  if (!second.ok()) return second.error();

  std::chrono::nanoseconds fraction{0};
  if (!in.at_end() && in.peek() == '.') {
    in.advance();
    if (in.at_end()) return parse_error(kPrematureEnd);
    if (!is_digit(in.peek())) return parse_error(kInvalidCharacters);
    int64_t scale = 100'000'000;
    while (!in.at_end() && is_digit(in.peek())) {
      fraction += std::chrono::nanoseconds((in.peek() - '0') * scale);
      scale /= 10;
      in.advance();
    }
  }
  return TimeOfDay{hours(hour.value()) + minutes(minute.value()) + seconds(second.value()),
                   fraction};
}

// Nanoseconds since 1970 in 64 bits reach only the years 1677 to 2262. An
// instant outside that span becomes the nearest end, which keeps every
// comparison with a time inside the span correct. The span's ends fall
// inside a second, so its first and last seconds are compared down to the
// fraction: every instant inside the span comes back exactly.
UtcTime clamp_to_utc_time(std::chrono::sys_seconds whole, std::chrono::nanoseconds fraction) {
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  constexpr std::chrono::sys_seconds kFirstSecond = std::chrono::floor<seconds>(UtcTime::min());
  constexpr std::chrono::sys_seconds kLastSecond = std::chrono::floor<seconds>(UtcTime::max());
  // Where the span starts and ends within those seconds (computed from the
  // counts, since the whole first second is itself out of range).
  constexpr nanoseconds kFirstFraction{UtcTime::min().time_since_epoch().count() % 1'000'000'000 +
                                       1'000'000'000};
  constexpr nanoseconds kLastFraction{UtcTime::max().time_since_epoch().count() % 1'000'000'000};
  if (whole < kFirstSecond || (whole == kFirstSecond && fraction <= kFirstFraction)) return UtcTime::min();
  if (whole > kLastSecond || (whole == kLastSecond && fraction >= kLastFraction)) return UtcTime::max();
  if (whole == kFirstSecond) return UtcTime::min() + (fraction - kFirstFraction);
  return UtcTime(whole) + fraction;
}

// The offset of the local time from UTC.
Result<std::chrono::minutes> parse_offset(Cursor& in) {
  if (in.at_end()) return parse_error(kPrematureEnd);
  const char sign = in.peek();
  if (sign == 'Z' || sign == 'z') {
    in.advance();
    return std::chrono::minutes(0);
  }
  if (sign != '+' && sign != '-') return parse_error(kInvalidCharacters);
  in.advance();
  auto hour = in.field(2, 0, 23);
  if (!hour.ok()) return hour.error();
  if (auto s = in.expect_one_of(":"); !s.ok()) return s.error();
  auto minute = in.field(2, 0, 59);
  if (!minute.ok()) return minute.error();
  const std::chrono::minutes offset(hour.value() * 60 + minute.value());
  return sign == '-' ? -offset : offset;
}

}  // namespace

Result<os::UtcTime> parse_rfc3339(std::string_view text) {
  Cursor in(text);
  auto date = parse_date(in);
  if (!date.ok()) return date.error();
  if (auto s = in.expect_one_of("Tt "); !s.ok()) return s.error();
  auto time_of_day = parse_time(in);
  if (!time_of_day.ok()) return time_of_day.error();
  auto offset = parse_offset(in);
  if (!offset.ok()) return offset.error();
  if (!in.at_end()) return parse_error(kTrailingInput);
  // Local time minus its offset is UTC.
  const std::chrono::sys_seconds whole =
      date.value() + time_of_day.value().whole - offset.value();
  return clamp_to_utc_time(whole, time_of_day.value().fraction);
}

std::string format_rfc3339(UtcTime time) { return format_rfc3339(std::chrono::floor<std::chrono::seconds>(time)); }

std::string format_rfc3339(std::chrono::sys_seconds seconds) {
  namespace chrono = std::chrono;
  auto day = chrono::floor<chrono::days>(seconds);
  chrono::year_month_day date{day};
  chrono::hh_mm_ss<chrono::seconds> clock{seconds - day};
  char text[64];  // room for any value of the fields, which the compiler cannot bound
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long long>(clock.seconds().count()));
  return text;
}

}  // namespace vt::format
