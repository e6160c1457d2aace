#include "os/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/system_error.h"

namespace vt::os {
namespace {

Result<UniqueFd> open_read_only(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_system_error();
  return UniqueFd(fd);
}

}  // namespace

Result<std::string> read_all(int fd) {
  // Read straight into the result, sized from the file's length when it has
  // one; the buffer grows for files that report none (pipes, /proc).
  struct stat info {};
  size_t capacity = 65536;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // One extra byte lets the read that sees end of file fit without growing.
    capacity = static_cast<size_t>(info.st_size) + 1;
  }
  std::string text(capacity, '\0');
  size_t length = 0;
  for (;;) {
    if (length == text.size()) text.resize(text.size() * 2);
    const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  text.resize(length);
  return text;
}

Result<std::string> read_file(const std::string& path) {
  auto file = open_read_only(path);
  if (!file.ok()) return std::move(file).error();
  return read_all(file.value().get());
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<InputFile> InputFile::open(const std::string& path) {
  auto fd = open_read_only(path);
  if (!fd.ok()) return std::move(fd).error();
  return InputFile(std::move(fd).value());
}

Result<size_t> InputFile::read_some(char* buffer, size_t size) {
  const ssize_t got = ::read(fd_.get(), buffer, size);
  if (got < 0) return last_system_error();
  return static_cast<size_t>(got);
}

}  // namespace vt::os
