// The reading half of file_io.h; the writers live in file_io.cc.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "format/file_io.h"
#include "format/unique_fd.h"
#include "format/utf8.h"

namespace vt::format {
namespace {

// strerror_r comes in two shapes depending on the feature macros: the GNU one
// returns the text (possibly not in the buffer), the POSIX one an error code.
[[maybe_unused]] const char* strerror_text(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* strerror_text(int posix_result, const char* buffer) {
  return posix_result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string system_error_text(int error_number) {
  char buffer[256] = {};
  const char* text = strerror_text(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> read_text_file(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error{ErrorKind::kIo, system_error_text(errno)};
  const UniqueFd file(fd);

  // Read straight into the result, sized from the file's length when it has
  // one; the buffer grows for files that report none (pipes, /proc).
  struct stat info {};
  size_t capacity = 65536;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One extra byte lets the read that sees end of file fit without growing.
    capacity = static_cast<size_t>(info.st_size) + 1;
  }
  std::string text(capacity, '\0');
  size_t length = 0;
  for (;;) {
    if (length == text.size()) text.resize(text.size() * 2);
    const ssize_t n = ::read(file.get(), text.data() + length, text.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{ErrorKind::kIo, system_error_text(errno)};
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  text.resize(length);
  if (!is_valid_utf8(text)) return Error{ErrorKind::kInvalidInput, "stream did not contain valid UTF-8"};
  return text;
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace vt::format
