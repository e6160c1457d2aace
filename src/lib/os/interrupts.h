#pragma once

#include <vector>

namespace vt::os {

// The signals by which a terminal (Ctrl-C, Ctrl-\, a hang-up), a job runner
// or a user ends a job: SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGUSR1,
// SIGUSR2 and SIGALRM, whose default action ends a process too; less those
// that this process ignores (as under nohup), which it neither acts on nor
// passes on.
std::vector<int> interrupt_signals();

// While it lives, the interrupt signals do not end this process: they wait,
// blocked, and run_process meanwhile passes them on to its command. Those
// still waiting when it ends are dropped, never acted on, and the signals
// act as before from then on. For a process that must outlive its command
// long enough to record how it ended. Not movable; one at a time.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  std::vector<int> blocked_by_us_;
};

}  // namespace vt::os
