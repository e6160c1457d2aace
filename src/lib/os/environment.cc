/*
 * Answers questions about the running process straight from the system on each call, caching no
 * values.
 */
#include "os/environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/system_error.h"

namespace vt::os {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // The view need not end in a NUL, which getenv requires, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

int64_t process_id() { return static_cast<int64_t>(::getpid()); }

bool standard_output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

Result<std::string> working_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.data()));
      return buffer;
    }
    // ERANGE means the path and its NUL did not fit: a 300-byte path fails at 256 and fits at 512.
    if (errno != ERANGE) return last_system_error();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vt::os
