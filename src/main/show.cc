// The show command: a receipt for a person to read in a terminal, under the
// verdict verify gives it.

#include "show.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "format/receipt_source.h"
#include "format/receipt_stream.h"
#include "format/terminal_text.h"
#include "integrity/attestation_verify.h"
#include "integrity/verify.h"
#include "os/environment.h"
#include "seal_verify.h"
#include "show_text.h"

namespace vt::cli {
namespace {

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
  // Read once, as verify reads it: the verdict and every pass below are of
  // the same bytes, however the file arrives.
  auto opened = format::ReceiptSource::open(args.path);
  if (!opened.ok()) return std::move(opened).error();
  format::ReceiptSource& file = opened.value();
  ShowStyle style;
  style.colour = os::standard_output_is_terminal() && !os::process_environment().get("NO_COLOR");

  // An attestation holds its receipt encoded: its text is taken out once.
  std::optional<std::string> attested;
  std::optional<format::ReceiptSource> attested_source;
  integrity::VerificationReport report;
  if (integrity::is_attestation_text(file.text())) {
    auto verified = integrity::verify_attestation_text(file.copy_text(), {}, std::nullopt, &attested);
    if (!verified.ok()) return std::move(verified).error();
    report = std::move(verified).value();
    // One that carries no receipt has only its verdict to show.
    if (!attested) {
      out << verdict_lines(report, style);
      return 3;
    }
    attested_source.emplace(format::ReceiptSource::of_text(*attested));
  } else {
    auto verified = integrity::verify_receipt_source(file);
    if (!verified.ok()) return std::move(verified).error();
    report = std::move(verified).value();
  }
  format::ReceiptSource& source = attested_source ? *attested_source : file;

  // The members around the events first, for the header; the events only
  // counted.
  size_t event_count = 0;
  auto head = format::read_receipt_streamed(source, [&](const format::Event&) { ++event_count; });
  if (!head.ok()) return std::move(head).error();

  out << verdict_lines(report, style) << "\n" << header_lines(head.value(), event_count, style);
  auto shown = format::read_receipt_streamed(source, [&](const format::Event& event) {
    if (args.events.contains(event.sequence)) out << "\n" << event_block(event, style);
  });
  if (!shown.ok()) return std::move(shown).error();
  return report.valid ? 0 : 3;
}

}  // namespace vt::cli
