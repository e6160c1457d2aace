#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "os/unique_fd.h"
#include "result.h"

namespace vt::os {

// The whole content of the file at `path`, at most `limit` bytes: a longer
// or endless input (a device, a pipe that never ends) fails with EFBIG, and
// memory that cannot be had fails with ENOMEM, never with a crash. Errors
// carry the bare system text.
Result<std::string> read_file(const std::string& path, size_t limit);

// Everything from the descriptor's current offset to its end, with the same
// limit.
Result<std::string> read_all(int fd, size_t limit);

// Whether metadata can be read with links followed; every failure (absence,
// a dangling link, no permission on the way) counts as absence.
bool path_exists(const std::string& path);

// The size of the regular file at `path` (links followed), or 0 when it is
// something else or cannot be examined: a hint for what reading it takes.
uint64_t regular_file_size(const std::string& path);

// Whether two paths lead, links followed, to one file (the same device and
// inode). False when either cannot be examined.
bool same_file(const std::string& a, const std::string& b);

// Whether `path` names a directory, links followed.
bool is_directory(const std::string& path);

// What tells one directory from another, however many paths lead to it.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The id of the directory `path` names (links followed), or nothing when it
// names something else or cannot be examined (missing, a dangling link, a
// link cycle).
std::optional<FileId> directory_id(const std::string& path);

// A file opened read-only for streaming through a caller's buffer (artifact
// hashing). Closed when destroyed, on every path.
class InputFile {
 public:
  // Only regular files (links followed) and directories open: a FIFO, a
  // socket or a device could block or never end, and fails at once with
  // "not a regular file" (kInvalidInput), without being opened (a FIFO
  // keeps what a writer puts in it for the reader it is meant for). A
  // directory opens, and its first read fails.
  static Result<InputFile> open(const std::string& path);

  // Reads up to `size` bytes into `buffer`; 0 means the end. A failed read,
  // an interrupted one included, is returned without retry.
  Result<size_t> read_some(char* buffer, size_t size);

 private:
  explicit InputFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vt::os
