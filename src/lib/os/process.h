#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace vt::os {

// The first kCaptureLimit bytes of one output stream, and whether more came.
// Only the kept prefix is held in memory, however much the child writes.
inline constexpr size_t kCaptureLimit = 65536;
struct CapturedStream {
  std::string head;
  bool truncated = false;
};

struct ProcessResult {
  // Set when the command could not be started or collected: the system
  // error text ("No such file or directory (os error 2)").
  std::optional<std::string> spawn_error;
  int exit_code = 0;  // exit status, 1 for a signal, 127 for spawn_error
  CapturedStream out;
  CapturedStream err;
};

// Runs argv[0] (searched on PATH when it has no "/") with stdin from
// /dev/null, stdout and stderr on two pipes drained together, default signal
// dispositions and nothing blocked, and the inherited environment, working
// directory and process group, and waits until it has ended.
//
// Meanwhile the interrupt signals (interrupts.h) do not end this process:
// each one received is passed on to the command, unless the terminal
// already sent the same one to the command's process group, and the command
// decides what it means; one that ignores it is waited for. Those that come
// after the command ended act as usual, unless an InterruptHold holds them.
ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace vt::os
