// The seal and verify commands: sign a receipt in place (optionally writing
// its readable page), and check a JSON or HTML receipt offline.

#include "seal_verify.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "attest.h"
#include "format/receipt_file.h"
#include "format/receipt_source.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "integrity/attestation.h"
#include "integrity/attestation_verify.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/timestamp_verify.h"
#include "integrity/verify.h"
#include "os/clock.h"
#include "os/file_read.h"
#include "output_files.h"
#include "verify_many.h"
#include "render/html.h"
#include "render/page_match.h"

namespace vt::cli {
namespace {

// Seals with the key file at `key_path`. When `kept` is given, a key that
// sealed is handed over there (to sign the attestation with), for the
// caller to wipe; otherwise it is wiped here.
Status seal_with_key_file(format::Receipt& receipt, const std::string& key_path,
                          std::optional<format::KeyFile>* kept) {
  auto key = integrity::read_key_file(key_path);
  if (!key.ok()) return std::move(key).error();
  Status sealed = integrity::seal_receipt(receipt, key.value(), os::system_clock());
  if (sealed.ok() && kept != nullptr) {
    *kept = std::move(key).value();
  } else {
    integrity::wipe_private_key(key.value());
  }
  return sealed;
}

// The attestation of the receipt just sealed with `key`, which is wiped.
Result<integrity::Attestation> attest_and_wipe(const format::Receipt& receipt, format::KeyFile& key) {
  auto attestation = integrity::attest_sealed_receipt(receipt, key);
  integrity::wipe_private_key(key);
  return attestation;
}

}  // namespace

void print_text_report(const integrity::VerificationReport& report, std::ostream& out, bool notice) {
  // The id comes from the file as it is: a hostile one must not be able to
  // draw a different verdict over these lines.
  const std::string id = format::terminal_safe(report.receipt_id.value_or(""));
  // The second line starts in the column of the receipt id above it.
  if (report.valid) {
    out << "VALID  " + id + "\n";
    for (const integrity::ReportedTimestamp& timestamp : report.timestamps) {
      out << "       timestamp " + timestamp.time + " \u00b7 " + format::terminal_safe(timestamp.authority) +
                 (timestamp.trusted ? " (trusted)\n" : " (not checked)\n");
    }
    out << "       " + std::to_string(report.event_count) +
               " events \u00b7 chain and Ed25519 signature verified offline\n";
    if (notice) out << kNotice;
  } else {
    out << "INVALID " + id + "\n";
    out << "        " + format::terminal_safe(report.message) + "\n";
  }
}

namespace {

// Certificates files are small; a larger one is not one.
constexpr size_t kCertificateFileLimit = 1024 * 1024;

// The receipt (or page) in `source`, with its expected keys.
Result<integrity::VerificationReport> verify_receipt_source(format::ReceiptSource& source, const std::string& path,
                                                           std::span<const std::string> expect_key) {
  // With a trusted key the embedded receipt is trustworthy, and so is a
  // page that is exactly the one we write for it; any other page could
  // show text the receipt does not hold, so it fails even though its
  // receipt passes. A file that a browser opens as a page by its name is
  // held to that too: a JSON receipt whose output holds markup would be
  // shown as a page.
  if (!expect_key.empty() && (source.is_page() || render::named_as_page(path))) {
    render::PageMatch match(source);
    return integrity::verify_receipt_source(source, expect_key, &match);
  }
  return integrity::verify_receipt_source(source, expect_key);
}

}  // namespace

Result<integrity::TimestampRoots> read_timestamp_roots(const std::vector<std::string>& paths) {
  if (paths.empty()) return integrity::TimestampRoots();
  std::vector<std::string> roots;
  for (const std::string& path : paths) {
    const std::string shown = format::shown_path(path);
    auto text = os::read_file(path, kCertificateFileLimit);
    if (!text.ok()) return with_context("could not read TSA certificates " + shown, std::move(text).error());
    auto certificates = integrity::parse_pem_certificates(text.value());
    if (!certificates.ok()) return with_context("invalid TSA certificates " + shown, std::move(certificates).error());
    for (std::string& certificate : certificates.value()) roots.push_back(std::move(certificate));
  }
  return integrity::TimestampRoots(std::move(roots));
}

Result<integrity::VerificationReport> verify_file(const std::string& path, std::span<const std::string> expect_key,
                                                 const integrity::TimestampRoots& roots) {
  // Read once, then as often as needed from what was read: a pipe gives
  // its bytes only once, and what they are (an attestation, a receipt, a
  // page) is told from them, however they arrive. A receipt is verified
  // without holding the file, its events or the signed bytes whole: a
  // million events in a few megabytes, pinned or not, page or not.
  auto source = format::ReceiptSource::open(path);
  if (!source.ok()) return std::move(source).error();
  if (integrity::is_attestation_text(source.value().text())) {
    return integrity::verify_attestation_text(source.value().copy_text(), expect_key, roots);
  }
  auto report = verify_receipt_source(source.value(), path, expect_key);
  // Only a bundle carries timestamps: asked for one, anything else fails.
  if (report.ok() && report.value().valid && roots) {
    integrity::reject(report.value(), "no timestamp from a trusted authority");
  }
  return report;
}

CommandOutcome run_seal(const SealArgs& args, std::ostream& out, std::ostream& err) {
  const std::string key_path = args.key ? *args.key : format::default_key_path(args.receipt);
  std::optional<format::KeyFile> key;
  // Under the receipt's lock, so that an event recorded concurrently is
  // either in the signed contents or refused afterwards, never lost. The
  // stored form is always the JSON document, also when it was loaded from
  // a page.
  auto sealed = format::update_receipt(
      args.receipt, [&](format::Receipt& receipt) {
        return seal_with_key_file(receipt, key_path, args.attestation.any() ? &key : nullptr);
      });
  if (!sealed.ok()) {
    // Sealed but not stored: the key kept for the attestation goes too.
    if (key) integrity::wipe_private_key(*key);
    return std::move(sealed).error();
  }
  const format::Receipt& receipt = sealed.value();
  // Signed while the key is at hand (and wiped at once), written after the
  // page; like the page, it does not undo the seal when it fails.
  std::optional<integrity::Attestation> attestation;
  if (key) {
    auto made = attest_and_wipe(receipt, *key);
    if (!made.ok()) return std::move(made).error();
    attestation = std::move(made).value();
  }

  // The sealed receipt is already stored; a page that cannot be written
  // does not undo that.
  OutputFiles files;
  Status written;
  if (args.html) written = files.write(*args.html, render::render_page(receipt), "readable receipt");
  if (written.ok() && attestation) written = write_attestation(*attestation, args.attestation, files);
  if (!written.ok()) {
    files.print(out, err);
    return std::move(written).error();
  }
  files.note("Sealed " + format::terminal_safe(format::shown_path(args.receipt)) + " \u00b7 " +
             std::to_string(receipt.events.size()) + " events\n");
  files.print(out, err);
  return 0;
}

CommandOutcome run_verify(const VerifyArgs& args, std::ostream& out) {
  // Read once, before any file is checked: a root that cannot be read
  // fails the command, not each file.
  auto roots = read_timestamp_roots(args.tsa_cert);
  if (!roots.ok()) return std::move(roots).error();
  if (args.paths.size() > 1) return verify_many(args, roots.value(), out);
  // No lock: writers replace the file whole, so a read sees one version.
  auto verified = verify_file(args.path, args.expect_key, roots.value());
  if (!verified.ok()) return std::move(verified).error();
  const integrity::VerificationReport& report = verified.value();
  if (args.json) {
    out << integrity::report_json(report) + "\n";
  } else {
    print_text_report(report, out, true);
  }
  return report.valid ? 0 : 3;
}

}  // namespace vt::cli
