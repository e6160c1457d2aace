#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// seal: signs a receipt in place, optionally writing its readable page and
// its attestation.
CommandOutcome run_seal(const SealArgs& args, std::ostream& out, std::ostream& err);

// verify: checks a JSON or HTML receipt, or an attestation of one, offline;
// 0 when valid, 3 when not.
CommandOutcome run_verify(const VerifyArgs& args, std::ostream& out);

}  // namespace vt::cli
