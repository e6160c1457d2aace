#pragma once

#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "os/environment.h"

// Stand-ins for the clock and the environment, so that a test can pin "now"
// and the redacted variables without touching the process.
namespace vt::test {

class FixedClock final : public os::Clock {
 public:
  explicit FixedClock(os::UtcTime now = os::UtcTime(std::chrono::seconds(1767323045))) : now_(now) {}
  os::UtcTime now() const override { return now_; }
  std::chrono::nanoseconds monotonic() const override { return now_.time_since_epoch(); }
  void set(os::UtcTime now) { now_ = now; }

 private:
  os::UtcTime now_;
};

class FakeEnvironment final : public os::Environment {
 public:
  FakeEnvironment() = default;
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
      : variables_(variables) {}
  std::optional<std::string> get(std::string_view name) const override {
    const auto it = variables_.find(name);
    if (it == variables_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

// For tests that need some clock and environment but look at neither.
inline const os::Clock& any_clock() { return os::system_clock(); }
inline const os::Environment& no_environment() {
  static const FakeEnvironment empty;
  return empty;
}

}  // namespace vt::test
