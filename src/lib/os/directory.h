#pragma once

#include <memory>
#include <optional>
#include <string>

#include "result.h"

namespace vt::os {

// The entries of one directory in the order the file system returns them,
// "." and ".." left out.
class Directory {
 public:
  // Errors carry the bare system text.
  static Result<Directory> open(const std::string& path);

  // The next entry's name, or nothing at the end.
  Result<std::optional<std::string>> next();

 private:
  // The DIR stream, kept opaque so that this header needs no system header.
  struct Closer {
    void operator()(void* dir) const;
  };
  explicit Directory(void* dir) : dir_(dir) {}
  std::unique_ptr<void, Closer> dir_;
};

}  // namespace vt::os
