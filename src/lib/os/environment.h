#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace vt::os {

// Where the library reads environment variables, so that a test can hand in
// fixed ones without touching the process.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value (any bytes; empty when set but empty), or nothing
  // when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The environment of this process.
const Environment& process_environment();

// The id of this process.
int64_t process_id();

// Whether this process's standard output is a terminal (for colour).
bool standard_output_is_terminal();

// The working directory as the system gives it (raw bytes).
Result<std::string> working_directory();

}  // namespace vt::os
