#include "commands.h"

namespace vt::cli {
CommandOutcome run_seal(const SealArgs&, std::ostream&, std::ostream&) { return fail("seal is not available in this build yet"); }
CommandOutcome run_verify(const VerifyArgs&, std::ostream&, std::ostream&) { return fail("verify is not available in this build yet"); }
}  // namespace vt::cli
