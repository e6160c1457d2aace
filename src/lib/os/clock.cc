/*
 * Implements Clock over std::chrono, system_clock for UTC instants and steady_clock for durations,
 * through one stateless object built on first call and shared afterwards.
 */
#include "os/clock.h"

namespace vt::os {
namespace {

class SystemClock final : public Clock {
 public:
  UtcTime now() const override {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  }
  std::chrono::nanoseconds monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace vt::os
