#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// Runs the handler of `command`, handing it the record, and returns what the
// handler returns. Result lines go to `out`, diagnostics to `err`.
CommandOutcome dispatch(Command command, std::ostream& out, std::ostream& err);

}  // namespace vt::cli
