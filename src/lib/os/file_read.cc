#include "os/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "os/system_error.h"

namespace vt::os {
namespace {

// The read size once the file's own length is used up (or unknown).
constexpr size_t kChunkSize = 1 << 20;

Error not_regular() { return Error{ErrorKind::kInvalidInput, "not a regular file"}; }

Result<UniqueFd> open_read_only(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_system_error();
  return UniqueFd(fd);
}

// Reads into `text` until the end: straight into its bytes while they last,
// then through a chunk appended at a time, which grows the text without
// filling it first. More than `limit` bytes is the error.
Status read_into(int fd, std::string& text, size_t limit) {
  size_t length = 0;
  std::unique_ptr<char[]> chunk;
  for (;;) {
    const bool in_place = length < text.size();
    if (!in_place && !chunk) chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
    char* target = in_place ? text.data() + length : chunk.get();
    const ssize_t n = ::read(fd, target, in_place ? text.size() - length : kChunkSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > limit - length) return system_error(EFBIG);
    if (in_place) {
      length += static_cast<size_t>(n);
      continue;
    }
    if (length == text.size()) text.resize(length);
    text.append(chunk.get(), static_cast<size_t>(n));
    length = text.size();
  }
  text.resize(length);
  return {};
}

}  // namespace

Result<std::string> read_all(int fd, size_t limit) {
  // Read straight into the result, sized from the file's length when it has
  // one; the buffer grows for files that report none (pipes, /proc).
  struct stat info {};
  size_t capacity = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<uint64_t>(info.st_size) > limit) return system_error(EFBIG);
    // One extra byte lets the read that sees end of file fit without growing.
    capacity = static_cast<size_t>(info.st_size) + 1;
  }
  try {
    std::string text(capacity, '\0');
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

uint64_t regular_file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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
  // A FIFO, a device or a socket is refused without being opened: opening
  // a FIFO, even for a moment, lets a writer waiting for a reader go on,
  // and what it writes is lost when we close it, so a later reader (verify
  // of the same FIFO) would wait for bytes that are gone.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) return not_regular();
  // Non-blocking, so that a FIFO put in its place meanwhile does not wait
  // for a writer; the type is then checked on what was actually opened.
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
