#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// run: executes a command, records its captured result, echoes the recorded
// output (stdout text to `out`, stderr text and the log line to `err`) and
// ends with the command's exit code.
CommandOutcome run_run(const RunArgs& args, std::ostream& out, std::ostream& err);

}  // namespace vt::cli
