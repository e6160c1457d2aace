// RFC 3339 date-times. Properties: a failure carries one of the four
// documented messages; a success is the exact instant the text names,
// computed here again from its fields, unless that instant lies outside the
// clock's range, where it is the range's nearer end.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "format/rfc3339.h"
#include "property.h"

namespace {

using vt::fuzz::require;

int digits(std::string_view text, size_t at, size_t count) {
  int n = 0;
  for (size_t i = 0; i < count; ++i) n = n * 10 + (text[at + i] - '0');
  return n;
}

// An instant as whole seconds and nanoseconds (0 to 999999999) since the
// epoch, wide enough for any year the format can write.
using Instant = std::pair<int64_t, int64_t>;

Instant split(int64_t nanoseconds) {
  int64_t seconds = nanoseconds / 1000000000;
  int64_t rest = nanoseconds % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  return {seconds, rest};
}

// The instant of a text the parser accepted, so its shape is known:
// "YYYY-MM-DD?HH:MM:SS", an optional "." with digits, then "Z", "z" or an
// offset "+HH:MM" / "-HH:MM".
Instant instant_of(std::string_view text) {
  using namespace std::chrono;
  const year_month_day date{year(digits(text, 0, 4)), month(static_cast<unsigned>(digits(text, 5, 2))),
                            day(static_cast<unsigned>(digits(text, 8, 2)))};
  int64_t seconds = sys_days(date).time_since_epoch().count() * int64_t{86400};
  seconds += digits(text, 11, 2) * 3600 + digits(text, 14, 2) * 60 + digits(text, 17, 2);
  size_t at = 19;
  int64_t nanoseconds = 0;
  if (text[at] == '.') {
    ++at;
    int64_t scale = 100000000;
    for (; text[at] >= '0' && text[at] <= '9'; ++at) {
      nanoseconds += (text[at] - '0') * scale;
      scale /= 10;
    }
  }
  if (text[at] == '+' || text[at] == '-') {
    const int64_t offset = digits(text, at + 1, 2) * 3600 + digits(text, at + 4, 2) * 60;
    seconds -= text[at] == '+' ? offset : -offset;
  }
  return {seconds, nanoseconds};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vt::format::parse_rfc3339(text);
  if (!parsed.ok()) {
    const std::string& message = parsed.error().message;
    require(message == "premature end of input" || message == "input contains invalid characters" ||
                message == "input is out of range" || message == "trailing input",
            "only the four documented messages", message);
    return 0;
  }
  const Instant exact = instant_of(text);
  const Instant low = split(std::numeric_limits<int64_t>::min());
  const Instant high = split(std::numeric_limits<int64_t>::max());
  const Instant got = split(parsed.value().time_since_epoch().count());
  if (exact < low) {
    require(got == low, "an instant before the clock's range is its first instant", std::string(text));
  } else if (exact > high) {
    require(got == high, "an instant after the clock's range is its last instant", std::string(text));
  } else {
    require(got == exact, "no clamping inside the clock's range", std::string(text));
  }
  return 0;
}
