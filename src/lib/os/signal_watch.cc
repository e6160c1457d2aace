/*
 * Turns signals into records read from a signalfd. start() blocks the set, notes which signals
 * were not blocked before and opens the descriptor; take() empties it; the destructor closes it
 * and unblocks the noted signals. The mask belongs to a thread, so an object must be destroyed on
 * the thread that started it.
 */
#include "os/signal_watch.h"

#include <errno.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "os/system_error.h"

namespace vt::os {
namespace {

sigset_t set_of(const std::vector<int>& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  return set;
}

}  // namespace

Status SignalWatch::start(const std::vector<int>& signals) {
  const sigset_t watched = set_of(signals);
  sigset_t before;
  if (int rc = ::pthread_sigmask(SIG_BLOCK, &watched, &before); rc != 0) return system_error(rc);
  for (int signal : signals) {
    if (sigismember(&before, signal) == 0) blocked_by_us_.push_back(signal);
  }
  fd_.reset(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_.valid()) {
    // Read before the calls below can change errno.
    const Error error = last_system_error();
    const sigset_t ours = set_of(blocked_by_us_);
    ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
    blocked_by_us_.clear();
    return error;
  }
  return {};
}

SignalWatch::~SignalWatch() {
  fd_.reset();
  if (blocked_by_us_.empty()) return;
  const sigset_t ours = set_of(blocked_by_us_);
  ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
}

Result<std::vector<ReceivedSignal>> SignalWatch::take() {
  std::vector<ReceivedSignal> received;
  for (;;) {
    signalfd_siginfo info;
    const ssize_t n = ::read(fd_.get(), &info, sizeof info);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The descriptor is non-blocking: EAGAIN means nothing more is pending, which is the normal
      // way out.
      if (errno == EAGAIN) return received;
      return last_system_error();
    }
    // The kernel hands out whole records only.
    if (n != static_cast<ssize_t>(sizeof info)) return received;
    received.push_back({static_cast<int>(info.ssi_signo), info.ssi_code == SI_KERNEL});
  }
}

}  // namespace vt::os
