#pragma once

#include <cstddef>
#include <string>

#include "os/unique_fd.h"
#include "result.h"

namespace vt::os {

// The whole content of the file at `path`. Errors carry the bare system text.
Result<std::string> read_file(const std::string& path);

// Everything from the descriptor's current offset to its end.
Result<std::string> read_all(int fd);

// Whether metadata can be read with links followed; every failure (absence,
// a dangling link, no permission on the way) counts as absence.
bool path_exists(const std::string& path);

// Whether `path` names a directory, links followed.
bool is_directory(const std::string& path);

// A file opened read-only for streaming through a caller's buffer (artifact
// hashing). Closed when destroyed, on every path.
class InputFile {
 public:
  static Result<InputFile> open(const std::string& path);

  // Reads up to `size` bytes into `buffer`; 0 means the end. A failed read,
  // an interrupted one included, is returned without retry.
  Result<size_t> read_some(char* buffer, size_t size);

 private:
  explicit InputFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vt::os
