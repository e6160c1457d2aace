#include "os/system_error.h"

#include <cerrno>
#include <cstring>

namespace vt::os {
namespace {

// strerror_r comes in two shapes depending on the feature macros: the GNU one
// returns the text (possibly not in the buffer), the POSIX one an error code.
[[maybe_unused]] const char* strerror_text(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* strerror_text(int posix_result, const char* buffer) {
  return posix_result == 0 ? buffer : "Unknown error";
}

ErrorKind kind_of(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::kNotFound;
    case EEXIST: return ErrorKind::kExists;
    default: return ErrorKind::kIo;
  }
}

}  // namespace

std::string system_error_text(int error_number) {
  char buffer[256] = {};
  const char* text = strerror_text(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Error system_error(int error_number) {
  return Error{kind_of(error_number), system_error_text(error_number)};
}

Error last_system_error() { return system_error(errno); }

}  // namespace vt::os
