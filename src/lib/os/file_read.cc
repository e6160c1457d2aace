#include "os/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "os/system_error.h"

namespace vt::os {
namespace {

Error not_regular() { return Error{ErrorKind::kInvalidInput, "not a regular file"}; }

Result<UniqueFd> open_read_only(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_system_error();
  return UniqueFd(fd);
}

// Reads into `text` until the end, growing it as needed, but never past
// limit + 1 bytes: reading one byte more than allowed is how a longer input
// is told from one of exactly the limit.
Status read_into(int fd, std::string& text, size_t limit) {
  size_t length = 0;
  for (;;) {
    if (length == text.size()) {
      if (length > limit) return system_error(EFBIG);
      text.resize(std::min(text.size() * 2, limit + 1));
    }
    const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  text.resize(length);
  return {};
}

}  // namespace

Result<std::string> read_all(int fd, size_t limit) {
  // Read straight into the result, sized from the file's length when it has
  // one; the buffer grows for files that report none (pipes, /proc).
  struct stat info {};
  size_t capacity = 65536;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<uint64_t>(info.st_size) > limit) return system_error(EFBIG);
    // One extra byte lets the read that sees end of file fit without growing.
    capacity = static_cast<size_t>(info.st_size) + 1;
  }
  try {
    std::string text(std::min(capacity, limit + 1), '\0');
    VT_RETURN_IF_ERROR(read_into(fd, text, limit));
    return text;
  } catch (const std::bad_alloc&) {
    return system_error(ENOMEM);
  }
}

Result<std::string> read_file(const std::string& path, size_t limit) {
  auto file = open_read_only(path);
  if (!file.ok()) return std::move(file).error();
  return read_all(file.value().get(), limit);
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FileId> directory_id(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

Result<InputFile> InputFile::open(const std::string& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; the
  // type is then checked on what was actually opened.
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    // A socket cannot be opened at all; say what it is, as for a FIFO.
    struct stat info {};
    if (errno == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return not_regular();
    return last_system_error();
  }
  UniqueFd fd(raw);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return last_system_error();
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return not_regular();
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_system_error();
  return InputFile(std::move(fd));
}

Result<size_t> InputFile::read_some(char* buffer, size_t size) {
  const ssize_t got = ::read(fd_.get(), buffer, size);
  if (got < 0) return last_system_error();
  return static_cast<size_t>(got);
}

}  // namespace vt::os
