#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// show: a receipt (JSON or page) printed for a person: the verdict lines
// verify prints, the declared subject, state, times and retention, then a
// block per event (those in args.events). Streams: a receipt of any size is
// shown in the memory of one event. Status as single-file verify: 0 valid,
// 3 invalid, 1 (an error) unreadable.
CommandOutcome run_show(const ShowArgs& args, std::ostream& out);

}  // namespace vt::cli
