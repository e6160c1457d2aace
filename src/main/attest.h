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
// <path>" in `files`. With a timestamp URL the bundle's signature is
// timestamped first (added to `attestation`); when that fails, the bundle
// is not written and the error is "could not get a timestamp from <URL>:
// <reason>". Shared by seal and attest.
Status write_attestation(integrity::Attestation& attestation, const AttestationOutputs& outputs, OutputFiles& files);

}  // namespace vt::cli
