#include "os/unique_fd.h"

#include <unistd.h>

namespace vt::os {

void UniqueFd::reset(int fd) {
  // Don't retry close on EINTR: Linux releases the descriptor even when
  // close reports an interruption, so a retry could close one that another
  // open has reused meanwhile.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace vt::os
