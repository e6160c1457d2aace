#pragma once

#include <iosfwd>

#include "args.h"
#include "integrity/attestation_verify.h"
#include "outcome.h"

namespace vt::cli {

// verify of several files (args.paths), on every core, reporting in the
// order the files were named. Text: each file's shown path on a line of its
// own, then its report as single-file verify prints it without the NOTICE
// line, or "ERROR  " + the message that single-file verify would fail with;
// then the NOTICE line once if any file was valid, and "N valid, M invalid,
// K unreadable". With --json, one line per file: {"file": <shown path>,
// then the report's members} or {"file": ..., "error": <message>}, nothing
// else. Status 0 when every file is valid, 1 when any is unreadable, else 3.
// `roots` are the --tsa-cert certificates, read once for every file.
CommandOutcome verify_many(const VerifyArgs& args, const integrity::TimestampRoots& roots, std::ostream& out);

}  // namespace vt::cli
