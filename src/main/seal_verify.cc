// The seal and verify commands: sign a receipt in place (optionally writing
// its readable page), and check a JSON or HTML receipt offline.

#include "commands.h"

#include <ostream>
#include <string>
#include <utility>

#include "format/file_io.h"
#include "format/file_lock.h"
#include "format/load.h"
#include "format/utf8.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "render/html.h"

namespace vt::cli {
namespace {

Result<format::KeyFile> read_signing_key_file(const std::string& key_path) {
  integrity::KeyReadResult read = integrity::read_key_file(key_path);
  if (read.ok()) return std::move(*read.key);
  if (read.error.kind == integrity::KeyReadErrorKind::kRead) {
    return Error{ErrorKind::kInvalidInput, "could not read key " + format::shown_path(key_path) + ": " + read.error.text};
  }
  return Error{ErrorKind::kInvalidInput, "invalid key file: " + read.error.text};
}

// Load, seal and replace under the receipt's lock, so that an event recorded
// concurrently is either in the signed contents or refused afterwards, never
// lost by our rename. Returns the receipt as stored.
Result<format::Receipt> seal_in_place(const SealArgs& args) {
  auto lock = format::lock_receipt(args.receipt);
  auto loaded = format::load_receipt(args.receipt);
  if (!loaded.ok()) return loaded.error();
  format::Receipt receipt = std::move(loaded).value();

  const std::string key_path = args.key ? *args.key : default_key_path(args.receipt);
  auto key = read_signing_key_file(key_path);
  if (!key.ok()) return key.error();
  Status sealed = integrity::seal_receipt(receipt, key.value());
  integrity::wipe_private_key(key.value());
  if (!sealed.ok()) return sealed.error();

  // Always stored as the JSON document, also when it was loaded from a page.
  Status written = format::write_receipt(args.receipt, receipt);
  if (!written.ok()) return written.error();
  return receipt;
}

void print_text_report(const integrity::VerificationReport& report, std::ostream& out) {
  const std::string id = report.receipt_id.value_or("");
  // The second line starts in the column of the receipt id above it.
  if (report.valid) {
    out << "VALID  " + id + "\n";
    out << "       " + std::to_string(report.event_count) +
               " events \u00b7 chain and Ed25519 signature verified offline\n";
    out << "NOTICE Signatures prove bundle integrity, not identity, intent, or correctness.\n";
  } else {
    out << "INVALID " + id + "\n";
    out << "        " + report.message + "\n";
  }
}

}  // namespace

CommandOutcome run_seal(const SealArgs& args, std::ostream& out, std::ostream&) {
  auto sealed = seal_in_place(args);
  if (!sealed.ok()) return fail(sealed.error().message);
  const format::Receipt& receipt = sealed.value();

  // The sealed receipt is already stored; a page that cannot be produced
  // does not undo that.
  if (args.html) {
    auto page = render::render_html(receipt);
    if (!page.ok()) return fail(page.error().message);
    Status written = format::write_plain(*args.html, page.value());
    if (!written.ok()) {
      return fail("could not write " + format::shown_path(*args.html) + ": " +
                  written.error().message);
    }
    out << "Wrote readable receipt " + format::shown_path(*args.html) + "\n";
  }
  out << "Sealed " + format::shown_path(args.receipt) + " \u00b7 " +
             std::to_string(receipt.events.size()) + " events\n";
  return ExitStatus{0};
}

CommandOutcome run_verify(const VerifyArgs& args, std::ostream& out, std::ostream&) {
  // No lock: writers replace the file whole, so a read sees one version.
  auto loaded = format::load_receipt(args.path);
  if (!loaded.ok()) return fail(loaded.error().message);
  integrity::VerificationReport report = integrity::verify_receipt(loaded.value());
  if (args.json) {
    out << integrity::report_json(report) + "\n";
  } else {
    print_text_report(report, out);
  }
  return ExitStatus{report.valid ? 0 : 3};
}

}  // namespace vt::cli
