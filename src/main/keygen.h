#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// keygen: writes a new key file, for a signing key that outlives one receipt.
CommandOutcome run_keygen(const KeygenArgs& args, std::ostream& out);

}  // namespace vt::cli
