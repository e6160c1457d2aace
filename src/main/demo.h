#pragma once

#include <iosfwd>

#include "outcome.h"

namespace vt::cli {

// demo: a complete sealed sample receipt, its key and its page in a fresh
// temporary directory.
CommandOutcome run_demo(std::ostream& out);

}  // namespace vt::cli
