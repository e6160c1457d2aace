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
// dispositions, and the inherited environment and working directory.
ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace vt::os
