/*
 * Takes blocking flock locks whose lifetime is that of the descriptor in the returned object; a
 * retry or early return closes it and so gives the lock up.
 */
#include "os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_read.h"
#include "os/system_error.h"

namespace vt::os {

Result<std::string> LockedFile::read(size_t limit) const {
  // Reading moves the descriptor's offset, so without the rewind a second read would start where
  // the first stopped.
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return last_system_error();
  return read_all(fd_.get(), limit);
}

namespace {

Status lock_exclusively(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return last_system_error();
  return {};
}

}  // namespace

Result<DirectoryLock> lock_directory(const std::string& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return last_system_error();
  VT_RETURN_IF_ERROR(lock_exclusively(fd.get()));
  return DirectoryLock(std::move(fd));
}

Result<LockedFile> lock_file(const std::string& path) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    // Lock first, compare after: a file renamed over the path during the wait would otherwise go
    // unnoticed.
    VT_RETURN_IF_ERROR(lock_exclusively(fd.get()));

    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0) return last_system_error();
    if (::stat(path.c_str(), &named) != 0) {
      // Gone since we opened it: the next open says so, or finds the file
      // a writer has just put there.
      if (errno == ENOENT) continue;
      return last_system_error();
    }
    // Inode numbers are unique only within a device, so both must match.
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return LockedFile(std::move(fd));
  }
}

}  // namespace vt::os
