// The show command: a receipt for a person to read in a terminal, under the
// verdict verify gives it.

#include "show.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "format/attestation_json.h"
#include "format/receipt_file.h"
#include "format/receipt_stream.h"
#include "format/terminal_text.h"
#include "integrity/attestation_verify.h"
#include "integrity/verify.h"
#include "os/environment.h"
#include "os/file_read.h"
#include "seal_verify.h"
#include "show_text.h"

namespace vt::cli {
namespace {

// Where the receipt is read from. A stored receipt or page in a regular
// file is read again for each pass, never held whole. Anything else (a
// pipe, a FIFO) can be read only once, so its bytes are kept for the
// passes; and an attestation holds its receipt encoded, so the receipt's
// text is taken out of it once.
class ReceiptSource {
 public:
  static Result<ReceiptSource> open(const std::string& path) {
    ReceiptSource source;
    source.path_ = path;
    if (os::regular_file_size(path) > 0 && !integrity::is_attestation_file(path)) {
      VerifyArgs args;
      args.path = path;
      args.paths = {path};
      auto verified = verify_file(args);
      if (!verified.ok()) return std::move(verified).error();
      source.report_ = std::move(verified).value();
      return source;
    }
    auto text = format::read_receipt_text(path);
    if (!text.ok()) return std::move(text).error();
    if (!format::attestation_form_of(text.value())) {
      auto verified = integrity::verify_receipt_text(text.value());
      if (!verified.ok()) return std::move(verified).error();
      source.report_ = std::move(verified).value();
      source.text_ = std::move(text).value();
      return source;
    }
    source.attestation_ = true;
    auto verified = integrity::verify_attestation_text(text.value(), {});
    if (!verified.ok()) return std::move(verified).error();
    source.report_ = std::move(verified).value();
    // One that carries no receipt has only its verdict to show.
    auto receipt = integrity::attested_receipt_text(std::move(text).value());
    if (receipt.ok()) source.text_ = std::move(receipt).value();
    return source;
  }

  const integrity::VerificationReport& report() const { return report_; }
  // Whether there is a receipt to read, beyond its verdict.
  bool has_receipt() const { return text_ || !attestation_; }

  // The receipt, its events handed to `each` and not kept.
  Result<format::Receipt> read(const format::EventSink& each) const {
    if (text_) return format::decode_receipt_streamed(*text_, each);
    return format::load_receipt_streamed(path_, each);
  }

 private:
  std::string path_;
  std::optional<std::string> text_;
  integrity::VerificationReport report_;
  bool attestation_ = false;
};

std::string verdict_lines(const integrity::VerificationReport& report, const ShowStyle& style) {
  std::ostringstream plain;
  print_text_report(report, plain, false);
  std::string lines = plain.str();
  const std::string word = report.valid ? "VALID" : "INVALID";
  return style.verdict(word, report.valid) + lines.substr(word.size());
}

std::string header_lines(const format::Receipt& receipt, size_t event_count, const ShowStyle& style) {
  std::string lines;
  auto row = [&](std::string_view label, const std::string& text) {
    std::string padded(label);
    padded.resize(15, ' ');
    lines += style.label(padded) + format::terminal_safe(text) + "\n";
  };
  std::string scope;
  for (const std::string& entry : receipt.subject.scope) scope += (scope.empty() ? "" : ", ") + entry;
  row("summary", receipt.subject.summary);
  row("actor", receipt.subject.actor + " (declared)");
  row("authorization", receipt.subject.authorization);
  row("scope", scope.empty() ? "(none)" : scope);
  row("state", receipt.state == format::ReceiptState::kSealed ? "sealed" : "open");
  row("created", receipt.created_at);
  row("updated", receipt.updated_at);
  row("signed", receipt.proof ? receipt.proof->signed_at : "not sealed");
  row("retention", std::to_string(receipt.policy.retention_days) + " days");
  row("events", std::to_string(event_count));
  return lines;
}

}  // namespace

CommandOutcome run_show(const ShowArgs& args, std::ostream& out) {
  auto source = ReceiptSource::open(args.path);
  if (!source.ok()) return std::move(source).error();
  const integrity::VerificationReport& report = source.value().report();
  ShowStyle style;
  style.colour = os::standard_output_is_terminal() && !os::process_environment().get("NO_COLOR");
  if (!source.value().has_receipt()) {
    out << verdict_lines(report, style);
    return 3;
  }
  // The members around the events first, for the header; the events only
  // counted.
  size_t event_count = 0;
  auto head = source.value().read([&](const format::Event&) { ++event_count; });
  if (!head.ok()) return std::move(head).error();

  out << verdict_lines(report, style) << "\n" << header_lines(head.value(), event_count, style);
  auto shown = source.value().read([&](const format::Event& event) {
    if (args.events.contains(event.sequence)) out << "\n" << event_block(event, style);
  });
  if (!shown.ok()) return std::move(shown).error();
  return report.valid ? 0 : 3;
}

}  // namespace vt::cli
