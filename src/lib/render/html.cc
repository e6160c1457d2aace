/*
 * Builds a receipt's page as a single string: head with the status, event count, event list, then
 * the receipt again as JSON. render_page() verifies the receipt and hands the report to
 * render_html(), which uses only its valid flag.
 */
#include "render/html.h"

#include <string>

#include "format/page_script.h"
#include "format/record_json.h"
#include "render/page_template.h"

namespace vt::render {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(escaped_size(text));
  append_escaped(out, text);
  return out;
}

std::string render_html(const format::Receipt& receipt, const integrity::VerificationReport& report) {
  // Made script-safe before it is measured, so the sum below counts the bytes really appended.
  const std::string json = format::make_script_safe(format::encode_single_line(receipt));
  const std::string_view status = report.valid ? "VALID" : "INVALID";
  const std::string event_count = std::to_string(receipt.events.size());

  // The exact length first, so that the page is built in one allocation.
  size_t size = page_head_size(receipt, status) + event_count.size() + kListOpen.size() + kListClose.size() +
                format::kScriptOpen.size() + json.size() + format::kScriptClose.size() + kPageClose.size();
  // Keep this sum in step with the appends below: a part left out costs a reallocation, not a
  // wrong page.
  for (const format::Event& event : receipt.events) size += event_item_size(event);
  std::string page;
  page.reserve(size);
  append_page_head(page, receipt, status);
  page.append(event_count);
  page.append(kListOpen);
  for (const format::Event& event : receipt.events) append_event_item(page, event);
  page.append(kListClose);
  page.append(format::kScriptOpen);
  page.append(json);
  page.append(format::kScriptClose);
  page.append(kPageClose);
  return page;
}

std::string render_page(const format::Receipt& receipt) {
  return render_html(receipt, integrity::verify_receipt(receipt));
}

}  // namespace vt::render
