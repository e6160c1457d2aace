#pragma once

#include <iosfwd>

#include "args.h"
#include "integrity/attestation.h"
#include "outcome.h"
#include "output_files.h"
#include "result.h"

namespace vt::cli {

// attest: the in-toto attestation of a receipt sealed earlier, signed with
// the key that sealed it; writes nothing when it refuses.
CommandOutcome run_attest(const AttestArgs& args, std::ostream& out, std::ostream& err);

// Writes the files `outputs` asks for, the envelope first, and notes their
// lines "Wrote in-toto attestation <path>" and "Wrote Sigstore bundle
// <path>" in `files`. Shared by seal and attest.
Status write_attestation(const integrity::Attestation& attestation, const AttestationOutputs& outputs,
                         OutputFiles& files);

}  // namespace vt::cli
