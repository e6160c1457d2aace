#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// new: opens a receipt with its key file. Result lines go to `out`.
CommandOutcome run_new(const NewArgs& args, std::ostream& out);

// record: appends an event an integration declares itself.
CommandOutcome run_record(const RecordArgs& args, std::ostream& out);

}  // namespace vt::cli
