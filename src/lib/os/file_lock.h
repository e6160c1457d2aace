#pragma once

#include <string>

#include "os/unique_fd.h"
#include "result.h"

namespace vt::os {

// A file held open under an exclusive advisory lock (flock) until this is
// destroyed. Writers of one receipt take turns through it; readers need no
// lock because writers replace the file whole.
class LockedFile {
 public:
  // The whole file as it is under the lock, read through the locked
  // descriptor (so the bytes are those of the file the lock is on), at most
  // `limit` bytes as read_all reads.
  Result<std::string> read(size_t limit) const;

 private:
  friend Result<LockedFile> lock_file(const std::string& path);
  explicit LockedFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Opens and locks the file `path` names. A writer that held the lock before
// us may have renamed a new file over the path, leaving us a lock on an
// unlinked inode; so after each acquisition the path is checked to still
// name the locked file, and if not the new one is opened and locked in turn.
// Errors (the path cannot be opened, the lock cannot be taken) carry the
// bare system text.
Result<LockedFile> lock_file(const std::string& path);

// An exclusive advisory lock (flock) on a directory, held until destroyed.
// Writers that create new files in one directory take turns through it, so
// that they never share a temporary name.
class DirectoryLock {
 private:
  friend Result<DirectoryLock> lock_directory(const std::string& directory);
  explicit DirectoryLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Errors carry the bare system text.
Result<DirectoryLock> lock_directory(const std::string& directory);

}  // namespace vt::os
