#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "args.h"
#include "integrity/attestation_verify.h"
#include "integrity/verify.h"
#include "outcome.h"

namespace vt::cli {

// seal: signs a receipt in place, optionally writing its readable page and
// its attestation.
CommandOutcome run_seal(const SealArgs& args, std::ostream& out, std::ostream& err);

// verify: checks a JSON or HTML receipt, or an attestation of one, offline;
// 0 when valid, 3 when not. Several files are checked as verify_many does.
CommandOutcome run_verify(const VerifyArgs& args, std::ostream& out);

// Every certificate of the --tsa-cert files, or nothing when none is given.
// Fails with "could not read TSA certificates <path>: <system error text>"
// or "invalid TSA certificates <path>: <reason>" (parse_pem_certificates).
Result<integrity::TimestampRoots> read_timestamp_roots(const std::vector<std::string>& paths);

// The report single-file verify prints for `args.path`, or the message it
// fails with (status 1); `roots` are read_timestamp_roots(args.tsa_cert).
Result<integrity::VerificationReport> verify_file(const std::string& path, std::span<const std::string> expect_key,
                                                 const integrity::TimestampRoots& roots);

inline constexpr const char* kNotice =
    "NOTICE Signatures prove bundle integrity, not identity, intent, or correctness.\n";

// verify's text form of a report: the verdict line and the line under it,
// then kNotice for a valid receipt when `notice`.
void print_text_report(const integrity::VerificationReport& report, std::ostream& out, bool notice);

}  // namespace vt::cli
