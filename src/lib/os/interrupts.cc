#include "os/interrupts.h"

#include <signal.h>

namespace vt::os {

std::vector<int> interrupt_signals() {
  std::vector<int> signals;
  // Besides the usual three: Ctrl-\ (SIGQUIT, which would also dump our
  // core), and the signals whose default action ends a process that did not
  // ask for them (SIGUSR1, SIGUSR2, SIGALRM), so that a stray one cannot
  // lose the event and orphan the command.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    struct sigaction action;
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    signals.push_back(signal);
  }
  return signals;
}

InterruptHold::InterruptHold() {
  sigset_t held;
  sigemptyset(&held);
  const std::vector<int> signals = interrupt_signals();
  for (int signal : signals) sigaddset(&held, signal);
  sigset_t before;
  // Fails only for a bad argument; the process then just stays as it was.
  if (::pthread_sigmask(SIG_BLOCK, &held, &before) != 0) return;
  for (int signal : signals) {
    if (sigismember(&before, signal) == 0) blocked_by_us_.push_back(signal);
  }
}

InterruptHold::~InterruptHold() {
  for (int signal : blocked_by_us_) {
    // Setting a pending signal's action to "ignore" discards it, so the
    // signal is dropped before it is unblocked, and one that comes after
    // this point finds the old action back in place.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before;
    if (::sigaction(signal, &ignore, &before) != 0) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::sigaction(signal, &before, nullptr);
  }
}

}  // namespace vt::os
