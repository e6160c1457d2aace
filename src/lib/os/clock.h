#pragma once

#include <chrono>

namespace vt::os {

// An instant in UTC, to the nanosecond.
using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Where the library reads the time, so that a test can hand in a fixed one.
class Clock {
 public:
  virtual ~Clock() = default;
  // The real-time clock.
  virtual UtcTime now() const = 0;
  // A clock that never goes back, for measuring durations.
  virtual std::chrono::nanoseconds monotonic() const = 0;
};

// The system's clocks.
const Clock& system_clock();

}  // namespace vt::os
