// The attest command, and the attestation files that seal writes too: a
// sealed receipt in the form supply-chain tools read (an in-toto statement
// in a DSSE envelope, or in a Sigstore bundle).

#include "attest.h"

#include <ostream>
#include <string>
#include <utility>

#include "format/receipt_file.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "render/page_file.h"

namespace vt::cli {
namespace {

// One file and its line. The text is made only now, and gone before the
// next file's: each holds the whole payload.
Status write_one(const std::string& path, std::string text, std::string_view what, std::ostream& out) {
  VT_RETURN_IF_ERROR(render::write_page(path, text));
  out << std::string(what) + " " + format::terminal_safe(format::shown_path(path)) + "\n";
  return {};
}

}  // namespace

Status write_attestation(const integrity::Attestation& attestation, const AttestationOutputs& outputs,
                         std::ostream& out, std::ostream& err) {
  (void)err;
  if (outputs.intoto) {
    VT_RETURN_IF_ERROR(
        write_one(*outputs.intoto, integrity::envelope_file_text(attestation), "Wrote in-toto attestation", out));
  }
  if (outputs.sigstore_bundle) {
    VT_RETURN_IF_ERROR(
        write_one(*outputs.sigstore_bundle, integrity::bundle_file_text(attestation), "Wrote Sigstore bundle", out));
  }
  return {};
}

CommandOutcome run_attest(const AttestArgs& args, std::ostream& out, std::ostream& err) {
  const std::string key_path = args.key ? *args.key : format::default_key_path(args.receipt);
  auto attestation = integrity::attest_receipt_file(args.receipt, key_path);
  if (!attestation.ok()) return std::move(attestation).error();
  VT_RETURN_IF_ERROR(write_attestation(attestation.value(), args.attestation, out, err));
  return 0;
}

}  // namespace vt::cli
