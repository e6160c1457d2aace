#pragma once

#include <iosfwd>
#include <string>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// Command handlers. Each writes its result lines to `out` and its
// diagnostics to `err` (never the final error line: that is the entry's).
CommandOutcome run_demo(std::ostream& out, std::ostream& err);
CommandOutcome run_new(const NewArgs& args, std::ostream& out, std::ostream& err);
CommandOutcome run_record(const RecordArgs& args, std::ostream& out, std::ostream& err);
CommandOutcome run_run(const RunArgs& args, std::ostream& out, std::ostream& err);
CommandOutcome run_seal(const SealArgs& args, std::ostream& out, std::ostream& err);
CommandOutcome run_verify(const VerifyArgs& args, std::ostream& out, std::ostream& err);
CommandOutcome run_prune(const PruneArgs& args, std::ostream& out, std::ostream& err);

}  // namespace vt::cli

namespace vt::cli {
// The shown receipt path followed by ".key": where new writes the key and
// seal and prune look for it.
std::string default_key_path(const std::string& receipt_path);
}  // namespace vt::cli
