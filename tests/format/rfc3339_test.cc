/*
 * Table rows drive both directions of the timestamp code: parse_rfc3339 turns text into a UtcTime
 * or an error, and format_rfc3339 turns a time point back into text. Expected instants are built
 * by adding durations to or taking them from one base date, so they do not lean on the parser
 * under test. The failure table compares exact messages, which makes the order in which the text
 * is judged part of what is checked. The tests share no state.
 */
#include "format/rfc3339.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vt::format {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using namespace std::chrono_literals;
using os::UtcTime;

// 2020-01-01T00:00:00Z.
UtcTime new_year_2020() {
  // The slashes build a calendar date, sys_days turns it into whole days since 1970, and UtcTime
  // holds the same midnight in its finer unit.
  return UtcTime(std::chrono::sys_days(std::chrono::year(2020) / 1 / 1));
}

TEST(Rfc3339Test, ParsesValidDateTimes) {
  struct Row {
    const char* text;
    UtcTime expected;
  };
  const UtcTime base = new_year_2020();
  // UTC is the local time minus the offset: midnight at +02:00 is 22:00 the day before, so base
  // minus two hours, while -05:30 lands later than base. February 29 is 31 + 28 = 59 days after
  // January 1. The upper limit is a signed 64-bit count of nanoseconds, at most
  // 9223372036.854775807 seconds, so second :16 is covered only up to that fraction, and one
  // nanosecond more must clamp instead of wrapping round.
  const Row rows[] = {
      {"2020-01-01T00:00:00Z", base},
      {"2020-01-01t00:00:00z", base},
      {"2020-01-01 00:00:00Z", base},
      {"2020-01-01T00:00:00+00:00", base},
      {"2020-01-01T00:00:00-00:00", base},
      {"2020-01-01T00:00:00+02:00", base - hours(2)},
      {"2020-01-01T00:00:00-05:30", base + hours(5) + minutes(30)},
      {"2020-01-01T12:34:56Z", base + hours(12) + minutes(34) + seconds(56)},
      {"2020-01-01T00:00:00.5Z", base + 500ms},
      {"2020-01-01T00:00:00.123456789Z", base + nanoseconds(123456789)},
      // Digits past nanoseconds are read and dropped.
      {"2020-01-01T00:00:00.1234567891Z", base + nanoseconds(123456789)},
      {"2020-02-29T00:00:00Z", base + hours(24 * 59)},
      {"2019-12-31T23:59:59Z", base - seconds(1)},
      // A leap second is the instant after :59, the start of the next minute.
      {"2019-12-31T23:59:60Z", base},
      {"1970-01-01T00:00:00Z", UtcTime()},
      {"2262-04-11T23:47:15.854775807Z", UtcTime::max() - seconds(1)},
      // The span's first and last seconds are partly inside it: what lies
      // inside comes back exactly, to the nanosecond.
      {"2262-04-11T23:47:16Z", UtcTime::max() - nanoseconds(854775807)},
      {"2262-04-11T23:47:16.854774808Z", UtcTime::max() - nanoseconds(999)},
      {"2262-04-11T23:47:16.854775806Z", UtcTime::max() - nanoseconds(1)},
      {"2262-04-11T23:47:16.854775807Z", UtcTime::max()},
      {"1677-09-21T00:12:43.145224193Z", UtcTime::min() + nanoseconds(1)},
      {"1677-09-21T00:12:43.999999999Z", UtcTime::min() + nanoseconds(854775807)},
      {"1677-09-21T00:12:44Z", UtcTime::min() + nanoseconds(854775808)},
      {"1677-09-21T00:12:43.145224192Z", UtcTime::min()},
      // Instants beyond the clock's span are clamped to its ends.
      {"0000-01-01T00:00:00Z", UtcTime::min()},
      {"1677-09-21T00:12:43.145224191Z", UtcTime::min()},
      {"1677-09-21T00:12:43Z", UtcTime::min()},
      {"2262-04-11T23:47:16.854775808Z", UtcTime::max()},
      {"2262-04-11T23:47:17Z", UtcTime::max()},
      {"1000-06-15T12:00:00+05:00", UtcTime::min()},
      {"9999-12-31T23:59:60-23:59", UtcTime::max()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_rfc3339(row.text);
    // The next line needs a parsed value, so a refused row ends the test here, and the trace names
    // its text.
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed.value(), row.expected);
  }
}

TEST(Rfc3339Test, FormatsWholeSecondsOfEveryFourDigitYear) {
  using std::chrono::sys_days;
  using std::chrono::year;
  // A nanosecond clock stops at 1677 and 2262; a timestamp's time does not.
  EXPECT_EQ(format_rfc3339(sys_days(year(26) / 3 / 4) + seconds(5)), "0026-03-04T00:00:05Z");
  // Adding hours, minutes and seconds to sys_days gives a time point counted in seconds, which
  // reaches year 9999. Converting it to UtcTime first would overflow.
  EXPECT_EQ(format_rfc3339(sys_days(year(9999) / 12 / 31) + hours(23) + minutes(59) + seconds(59)),
            "9999-12-31T23:59:59Z");
  // Fractions are dropped, never rounded up.
  EXPECT_EQ(format_rfc3339(new_year_2020() - nanoseconds(1)), "2019-12-31T23:59:59Z");
}

TEST(Rfc3339Test, ReportsTheFirstFaultFromTheLeft) {
  struct Row {
    const char* text;
    const char* message;
  };
  // "2020-13" is too short, but its month is already complete and wrong, so the range fault wins.
  // In "2020-1-01" the month's second digit is a hyphen, hence a character fault. A day is held
  // against its own month and year: February 29 fails for 2019 and parses for 2020 in the table of
  // valid texts, which also takes second 60 where 61 fails here. "+02:00:00" is complete after
  // "+02:00", which leaves ":00" as trailing input.
  const Row rows[] = {
      {"", "premature end of input"},
      {"2020", "premature end of input"},
      {"2020-01-01", "premature end of input"},
      {"2020-01-01T00:00", "premature end of input"},
      {"2020-01-01T00:00:00", "premature end of input"},
      {"2020-01-01T00:00:00.", "premature end of input"},
      {"2020-01-01T00:00:00+02", "premature end of input"},
      {"2020-01-01T00:00:00+02:0", "premature end of input"},
      {"20x0-01-01T00:00:00Z", "input contains invalid characters"},
      {"2020/01/01T00:00:00Z", "input contains invalid characters"},
      {"2020-01-01X00:00:00Z", "input contains invalid characters"},
      {"2020-01-01T00-00:00Z", "input contains invalid characters"},
      {"2020-01-01T00:00:00.Z", "input contains invalid characters"},
      {"2020-01-01T00:00:00 Z", "input contains invalid characters"},
      {"2020-01-01T00:00:00UTC", "input contains invalid characters"},
      {"2020-01-01T00:00:00+0200", "input contains invalid characters"},
      {"2020-1-01T00:00:00Z", "input contains invalid characters"},
      {" 2020-01-01T00:00:00Z", "input contains invalid characters"},
      {"2020-13-01T00:00:00Z", "input is out of range"},
      {"2020-00-01T00:00:00Z", "input is out of range"},
      {"2020-01-32T00:00:00Z", "input is out of range"},
      {"2020-01-00T00:00:00Z", "input is out of range"},
      {"2020-04-31T00:00:00Z", "input is out of range"},
      {"2020-02-30T00:00:00Z", "input is out of range"},
      {"2019-02-29T00:00:00Z", "input is out of range"},
      {"2020-01-01T24:00:00Z", "input is out of range"},
      {"2020-01-01T00:60:00Z", "input is out of range"},
      {"2020-01-01T00:00:61Z", "input is out of range"},
      {"2020-01-01T00:00:00+24:00", "input is out of range"},
      {"2020-01-01T00:00:00-00:60", "input is out of range"},
      // A range fault decides before anything later in the text.
      {"2020-13", "input is out of range"},
      {"2020-01-01T00:00:00Z ", "trailing input"},
      {"2020-01-01T00:00:00Zx", "trailing input"},
      {"2020-01-01T00:00:00+02:00:00", "trailing input"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto parsed = parse_rfc3339(row.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message, row.message);
  }
}

}  // namespace
}  // namespace vt::format
