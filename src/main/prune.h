#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// prune: lists or deletes expired receipts under a directory; result lines
// to `out`, "skip" lines to `err`.
CommandOutcome run_prune(const PruneArgs& args, std::ostream& out, std::ostream& err);

}  // namespace vt::cli
