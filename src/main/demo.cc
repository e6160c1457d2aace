#include "commands.h"

namespace vt::cli {
CommandOutcome run_demo(std::ostream&, std::ostream&) { return fail("demo is not available in this build yet"); }
}  // namespace vt::cli
