#include "commands.h"

namespace vt::cli {
CommandOutcome run_run(const RunArgs&, std::ostream&, std::ostream&) { return fail("run is not available in this build yet"); }
}  // namespace vt::cli
