#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "format/records.h"
#include "format/unique_fd.h"
#include "result.h"

namespace vt::format {

// "<strerror text> (os error N)".
std::string system_error_text(int error_number);

// Reads a whole file and requires valid UTF-8. The error is the bare cause:
// the system error text, or "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::string& path);

// Metadata readable with links followed; every failure counts as absence.
bool path_exists(const std::string& path);

// A file opened read-only for streaming through a caller's buffer (artifact
// hashing). Closed when destroyed, on every path.
class InputFile {
 public:
  // Error: the bare cause (system error text).
  static Result<InputFile> open(const std::string& path);

  // Reads up to `size` bytes into `buffer`; 0 means the end. A failed read,
  // an interrupted one included, is returned without retry. Error: the bare
  // cause.
  Result<size_t> read_some(char* buffer, size_t size);

 private:
  explicit InputFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Replaces `path` with `bytes` through "<name>.tmp" in the same directory,
// creating missing parents. The temporary is created exclusively (after
// removing a stale one) with `mode` (0666 before umask when none), synced,
// renamed, and the directory synced. Error: the bare cause.
Status write_atomic(const std::string& path, std::string_view bytes,
                    std::optional<mode_t> mode = std::nullopt);

// The temporary name write_atomic uses for `path`.
std::string temporary_path(const std::string& path);

// Pretty JSON through write_atomic; "could not write <shown>: <cause>".
Status write_receipt(const std::string& path, const Receipt& receipt);

// Creates or truncates, writes all bytes. Error: the bare cause.
Status write_plain(const std::string& path, std::string_view bytes);

// "<shown> already exists; refusing to overwrite" when path_exists.
Status refuse_existing(const std::string& path);

}  // namespace vt::format
