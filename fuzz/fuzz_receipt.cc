// Receipts from outside, stored JSON or a page: whatever loads must verify
// without harm, encode, chain-check and render, and every stored form of it
// must load back to the same receipt with the same verdict. The streamed
// verification (also of the same bytes through a pipe, which can be read
// only once) comes to the whole one's failure or verdict, and so does the
// pinned one, which matches a page a piece at a time. Attestations too:
// any input is also checked as an envelope or bundle file, and the
// attestation of whatever loads, signed with a key of the harness's own,
// must get the receipt's own verdict when the receipt names that key.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/attestation_json.h"
#include "format/receipt_file.h"
#include "format/receipt_source.h"
#include "format/record_json.h"
#include "format/utf8.h"
#include "integrity/attestation.h"
#include "integrity/attestation_verify.h"
#include "integrity/chain.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "property.h"
#include "render/html.h"
#include "render/page_match.h"

namespace {

using vt::format::Receipt;
using vt::fuzz::require;
using vt::integrity::VerificationReport;

bool same_verdict(const VerificationReport& a, const VerificationReport& b) {
  return a.valid == b.valid && a.receipt_id == b.receipt_id && a.event_count == b.event_count &&
         a.chain_valid == b.chain_valid && a.signature_valid == b.signature_valid &&
         a.bundle_sha256 == b.bundle_sha256 && a.message == b.message;
}

// `encoded` is a stored form of `receipt`: it loads back to an equal receipt
// with the same verdict.
void require_loads_back(std::string_view form, const std::string& encoded, const Receipt& receipt,
                        const VerificationReport& report) {
  auto again = vt::format::decode_receipt(encoded);
  require(again.ok(), form, again.ok() ? "" : again.error().message);
  require(again.value() == receipt, form, "loads back to a different receipt");
  require(same_verdict(vt::integrity::verify_receipt(again.value()), report), form,
          "verify gives another verdict");
}

// The verdict, or the failure's message.
std::string outcome(const vt::Result<VerificationReport>& report) {
  return report.ok() ? vt::integrity::report_json(report.value()) : "error: " + report.error().message;
}

// verify of `text` handed over through a pipe, as `verify /dev/stdin`
// gets it; empty when the pipe cannot hold the text at once.
std::string through_pipe(std::string_view text) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "";
  std::string result;
  if (::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20) >= static_cast<int>(text.size()) &&
      ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
    ::close(ends[1]);
    ends[1] = -1;
    result = outcome(vt::integrity::verify_receipt_file("/dev/fd/" + std::to_string(ends[0])));
  }
  if (ends[1] >= 0) ::close(ends[1]);
  ::close(ends[0]);
  return result;
}

// RFC 8032's first test key: receipts in the seed corpus are sealed with it.
const vt::format::KeyFile& harness_key() {
  static const vt::format::KeyFile key{"Ed25519", "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=",
                                       "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="};
  return key;
}

// The receipt's attestation, in both forms, verifies as the receipt does
// when the receipt names the harness's key; otherwise it fails at the first
// check that tells (a format that is not a receipt's, or another key).
void require_attestation_verdict(const Receipt& receipt, const VerificationReport& report) {
  auto attestation = vt::integrity::attest_sealed_receipt(receipt, harness_key());
  require(attestation.ok(), "a receipt's attestation is made", attestation.ok() ? "" : attestation.error().message);
  for (std::string text : {vt::integrity::envelope_file_text(attestation.value()),
                           vt::integrity::bundle_file_text(attestation.value())}) {
    auto checked = vt::integrity::verify_attestation_text(std::move(text), {});
    require(checked.ok(), "an attestation we wrote reads back", checked.ok() ? "" : checked.error().message);
    if (receipt.format != vt::integrity::kFormatId) {
      require(checked.value().message == "attestation is not an in-toto statement of a receipt",
              "a statement of what is not a receipt is refused", checked.value().message);
    } else if (receipt.proof && receipt.proof->public_key == harness_key().public_key) {
      require(same_verdict(checked.value(), report), "an attestation gets its receipt's verdict",
              checked.value().message);
    } else {
      require(checked.value().message == "attestation signature does not match the receipt's public key",
              "an attestation by another key is refused", checked.value().message);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Files are checked for UTF-8 as they are read, before they are decoded.
  if (!vt::format::is_valid_utf8(text)) return 0;
  // verify takes a file for an attestation by its first member; any text
  // may be one, and reading it must do no harm.
  if (vt::format::attestation_form_of(text)) {
    auto checked = vt::integrity::verify_attestation_text(std::string(text), {});
    require(!checked.ok() || checked.value().valid == (checked.value().message ==
                                                        "receipt chain and Ed25519 signature are valid"),
            "an attestation's verdict and message agree");
    return 0;
  }
  auto loaded = vt::format::decode_receipt(text);
  // verify reads files an event at a time; it must come to the same
  // failure or verdict as loading the whole receipt does.
  auto streamed = vt::integrity::verify_receipt_text(text);
  require(streamed.ok() == loaded.ok(), "streamed reading fails where whole reading does not, or back");
  const std::string piped = through_pipe(text);
  require(piped.empty() || piped == outcome(streamed), "a pipe gives another verdict or failure", piped);
  if (!loaded.ok()) {
    require(streamed.error().message == loaded.error().message, "streamed reading fails with another message");
    return 0;
  }
  const Receipt& receipt = loaded.value();

  const VerificationReport report = vt::integrity::verify_receipt(receipt);
  require(same_verdict(streamed.value(), report), "streamed verification gives another verdict");

  // Pinned to its own key, a page (or a text named as one) must also be
  // the page of its receipt: matched a piece at a time as the events go
  // by, and compared whole.
  if (receipt.proof) {
    const std::vector<std::string> keys = {receipt.proof->public_key};
    VerificationReport pinned_whole = vt::integrity::verify_receipt(receipt, keys);
    if (pinned_whole.valid && text != vt::render::render_page(receipt)) {
      vt::integrity::reject(pinned_whole, "page does not match its embedded receipt");
    }
    vt::format::ReceiptSource source = vt::format::ReceiptSource::of_text(text);
    vt::render::PageMatch match(source);
    auto pinned = vt::integrity::verify_receipt_source(source, keys, &match);
    require(pinned.ok() && same_verdict(pinned.value(), pinned_whole), "the pinned page match gives another verdict",
            outcome(pinned));
  }
  require_attestation_verdict(receipt, report);
  (void)vt::integrity::report_json(report);
  const vt::Status chain = vt::integrity::check_chain(receipt);
  require(!report.chain_valid || chain.ok(), "verify trusts a chain that check_chain rejects");

  // Nothing that loads holds a non-finite number, so the canonical forms
  // cannot fail.
  require(vt::format::encode_bundle(receipt).ok(), "the bundle encodes");
  for (const auto& event : receipt.events) {
    require(vt::format::encode_event_hash_input(event).ok(), "an event's hash input encodes");
    require(vt::format::encode_compact(event.input).ok(), "an event's input encodes");
    require(vt::format::encode_compact(event.output).ok(), "an event's output encodes");
  }

  const std::string pretty = vt::format::encode_pretty(receipt);
  require_loads_back("the stored form loads back", pretty, receipt, report);
  const std::string line = vt::format::encode_single_line(receipt);
  require_loads_back("the single-line form loads back", line, receipt, report);
  const std::string page = vt::render::render_html(receipt, report);
  require_loads_back("the page loads back", page, receipt, report);

  // Encoding is stable: encode, load, encode gives the same bytes.
  auto reloaded = vt::format::decode_receipt(pretty);
  require(vt::format::encode_pretty(reloaded.value()) == pretty, "the stored form is stable");
  require(vt::format::encode_single_line(reloaded.value()) == line, "the single-line form is stable");
  require(vt::render::render_html(reloaded.value(), report) == page, "the page is stable");
  return 0;
}
