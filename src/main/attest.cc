// The attest command, and the attestation files that seal writes too: a
// sealed receipt in the forms supply-chain tools read (an in-toto statement
// in a DSSE envelope, or that envelope in a Sigstore bundle).

#include "attest.h"

#include <chrono>
#include <ostream>
#include <string>
#include <utility>

#include "format/receipt_file.h"
#include "integrity/timestamp_request.h"

namespace vt::cli {
namespace {

// Attestations are published, never secret.
constexpr os::FileMode kAttestationMode = 0644;

}  // namespace

Status write_attestation(integrity::Attestation& attestation, const AttestationOutputs& outputs, OutputFiles& files) {
  // Each file's text holds the whole payload: it is made only when written,
  // and let go of before the next one is made.
  if (outputs.intoto) {
    VT_RETURN_IF_ERROR(files.write(*outputs.intoto, integrity::envelope_file_text(attestation), "in-toto attestation",
                                   kAttestationMode));
  }
  if (outputs.sigstore_bundle) {
    // After the envelope: evidence that needs no authority is out first,
    // and a bundle is written only with the timestamp it was asked for.
    if (outputs.timestamp_url) {
      auto timestamp = integrity::fetch_timestamp(*outputs.timestamp_url, integrity::signature_bytes(attestation),
                                                  std::chrono::seconds(outputs.timestamp_timeout));
      if (!timestamp.ok()) return std::move(timestamp).error();
      attestation.timestamps.push_back(std::move(timestamp).value());
    }
    VT_RETURN_IF_ERROR(files.write(*outputs.sigstore_bundle, integrity::bundle_file_text(attestation),
                                   "Sigstore bundle", kAttestationMode));
  }
  return {};
}

CommandOutcome run_attest(const AttestArgs& args, std::ostream& out, std::ostream& err) {
  const std::string key_path = args.key ? *args.key : format::default_key_path(args.receipt);
  auto attestation = integrity::attest_receipt_file(args.receipt, key_path);
  if (!attestation.ok()) return std::move(attestation).error();
  OutputFiles files;
  Status written = write_attestation(attestation.value(), args.attestation, files);
  files.print(out, err);
  if (!written.ok()) return std::move(written).error();
  return 0;
}

}  // namespace vt::cli
