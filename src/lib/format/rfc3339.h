#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "result.h"

namespace vt::format {

// Parses an RFC 3339 date-time, "YYYY-MM-DDTHH:MM:SS[.fraction]" followed by
// "Z" or a "+HH:MM"/"-HH:MM" offset, and returns the instant in UTC. The
// separator may be "T", "t" or a space, and "z" stands for "Z". Fraction
// digits beyond nanoseconds are read and dropped. Second 60 is a leap second:
// it is taken as the instant one second after :59, that is the first instant
// of the next minute, since the clock here has no leap seconds to represent it.
// Nanoseconds in 64 bits span only 1677-09-21 to 2262-04-11 (UTC); an instant
// before or after that span is returned as UtcTime::min() or UtcTime::max(),
// so comparisons with any time inside the span still come out right.
// The only failure messages are:
//   "premature end of input"            the text stops before a full date-time
//   "input contains invalid characters" a wrong character where a digit, a
//                                       separator or an offset is required
//   "input is out of range"             a field outside its range, a date that
//                                       does not exist, an offset of 24 hours
//                                       or more
//   "trailing input"                    text after the offset
// Each field is checked for range as soon as it is read, so the first fault
// from the left decides the message.
Result<os::UtcTime> parse_rfc3339(std::string_view text);

// `time` as YYYY-MM-DDTHH:MM:SSZ, fractions of a second dropped (a time is
// never written later than it is).
std::string format_rfc3339(os::UtcTime time);
// The same for a time in whole seconds, which spans every four-digit year
// (a certificate or a timestamp can name year 0026); years outside 0 to
// 9999 are not written in this form.
std::string format_rfc3339(std::chrono::sys_seconds time);

}  // namespace vt::format
