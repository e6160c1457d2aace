#include "format/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace vt::format {

ReceiptLock lock_receipt(const std::string& path) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return ReceiptLock();
    int rc;
    do {
      rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return ReceiptLock();

    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0) return ReceiptLock();
    if (::stat(path.c_str(), &named) != 0) {
      // Gone since we opened it: try again, and give up quietly if it
      // stays gone (the load then reports the missing file).
      if (errno == ENOENT) continue;
      return ReceiptLock();
    }
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return ReceiptLock(std::move(fd));
  }
}

}  // namespace vt::format
