#include "commands.h"

namespace vt::cli {
CommandOutcome run_prune(const PruneArgs&, std::ostream&, std::ostream&) { return fail("prune is not available in this build yet"); }
}  // namespace vt::cli
