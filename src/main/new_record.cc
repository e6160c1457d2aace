#include "commands.h"

namespace vt::cli {
CommandOutcome run_new(const NewArgs&, std::ostream&, std::ostream&) { return fail("new is not available in this build yet"); }
CommandOutcome run_record(const RecordArgs&, std::ostream&, std::ostream&) { return fail("record is not available in this build yet"); }
}  // namespace vt::cli
