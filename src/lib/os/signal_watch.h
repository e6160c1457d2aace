#pragma once

#include <vector>

#include "os/unique_fd.h"
#include "result.h"

namespace vt::os {

// One signal taken from a SignalWatch.
struct ReceivedSignal {
  int number = 0;
  // Sent by the kernel itself, as a terminal's driver signals its whole
  // foreground process group on Ctrl-C or a hang-up, rather than by a
  // process calling kill.
  bool from_kernel = false;
};

// While started, the watched signals do not act: they are blocked and wait
// to be taken through a descriptor that polls readable while one of them is
// pending. On destruction it unblocks those that it blocked itself; a
// signal that was blocked before it started stays blocked, and one still
// pending acts as usual once unblocked. One object per use, not movable.
class SignalWatch {
 public:
  SignalWatch() = default;
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch();

  // Blocks `signals` and opens the descriptor. On failure nothing stays
  // blocked.
  Status start(const std::vector<int>& signals);

  // Readable (for poll) while a watched signal is pending; -1 before start.
  int fd() const { return fd_.get(); }

  // Every watched signal pending now, each taken once; empty when none.
  Result<std::vector<ReceivedSignal>> take();

 private:
  UniqueFd fd_;
  std::vector<int> blocked_by_us_;
};

}  // namespace vt::os
