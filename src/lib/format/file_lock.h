#pragma once

#include <string>

#include "format/unique_fd.h"
#include "result.h"

namespace vt::format {

// An exclusive advisory lock (flock) on a receipt file, held for a whole
// load, change and replace sequence so that concurrent writers of one
// receipt take turns instead of losing each other's events. Released when
// destroyed. Readers take no lock: writers replace the file whole.
class ReceiptLock {
 public:
  ReceiptLock() = default;
  // Whether a lock is held; false when the file could not be opened, in
  // which case the caller's own load reports the problem.
  bool held() const { return fd_.valid(); }

 private:
  friend ReceiptLock lock_receipt(const std::string& path);
  explicit ReceiptLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Locks the file `path` names. A writer that held the lock before us may
// have replaced the file by rename, leaving us a lock on an unlinked inode;
// so after each acquisition the path is checked to still name the locked
// file, and if not the new file is opened and locked in turn. Never fails:
// when the file cannot be opened or locked no lock is returned, and loading
// then gives the usual message for the file.
ReceiptLock lock_receipt(const std::string& path);

}  // namespace vt::format
