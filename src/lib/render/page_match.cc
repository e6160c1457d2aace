#include "render/page_match.h"

#include <tuple>
#include <utility>

#include "format/page_script.h"
#include "format/record_json.h"
#include "render/page_template.h"

namespace vt::render {
namespace {

// The most digits a count of events has.
constexpr size_t kCountDigits = 20;

// The receipt's single-line JSON cut where its events go: the bytes up to
// the events' "[", and from their "]". Before the events come only texts
// and records of texts, a boolean and a number, and a string holds no
// unescaped quote: the first match is the member.
std::pair<std::string, std::string> single_line_frame(const format::Receipt& receipt) {
  format::Receipt members = receipt;
  members.events.clear();
  const std::string line = format::encode_single_line(members);
  constexpr std::string_view kEvents = "\"events\":[";
  const size_t at = line.find(kEvents) + kEvents.size();
  return {line.substr(0, at), line.substr(at)};
}

std::string page_head(const format::Receipt& receipt) {
  std::string head;
  append_page_head(head, receipt, "VALID");
  return head;
}

}  // namespace

bool named_as_page(std::string_view path) {
  for (std::string_view suffix : {".html", ".htm", ".xhtml", ".xht"}) {
    if (path.size() < suffix.size()) continue;
    if (format::equals_ignoring_ascii_case(path.substr(path.size() - suffix.size()), suffix)) return true;
  }
  return false;
}

void PageMatch::expect(Cursor& cursor, std::string_view expected) {
  if (!same_) return;
  const std::string_view text = source_.text();
  if (text.substr(cursor.at, expected.size()) != expected) {
    same_ = false;
    return;
  }
  cursor.at += expected.size();
  if (cursor.releases && cursor.at - cursor.released >= format::ReceiptSource::kWindow) {
    source_.release(cursor.released, cursor.at);
    cursor.released = cursor.at;
  }
}

void PageMatch::expect_json(std::string_view json) {
  // Only a string can hold "</", and few do.
  if (json.find("</") == std::string_view::npos) return expect(json_, json);
  expect(json_, format::make_script_safe(json));
}

void PageMatch::start(const format::Receipt& head) {
  same_ = true;
  first_event_ = true;
  auto span = source_.json_span();
  shown_ = Cursor{.at = 0, .released = 0, .releases = true};
  json_ = Cursor{.at = span.ok() ? span.value().begin : 0, .released = 0, .releases = false};
  head_ = page_head(head);
  expect(shown_, head_);
  // The count is known only at the end: take the page's, and hold it to
  // the count at the end.
  const std::string_view text = source_.text();
  count_.clear();
  while (same_ && shown_.at < text.size() && count_.size() <= kCountDigits && text[shown_.at] >= '0' &&
         text[shown_.at] <= '9') {
    count_.push_back(text[shown_.at++]);
  }
  expect(shown_, kListOpen);
  std::string json_tail;
  std::tie(json_before_events_, json_tail) = single_line_frame(head);
  expect_json(json_before_events_);
}

void PageMatch::event(const format::Event& event) {
  if (!same_) return;
  item_.clear();
  append_event_item(item_, event);
  expect(shown_, item_);
  if (!first_event_) expect(json_, ",");
  first_event_ = false;
  format::encode_single_line(event, event_json_);
  expect_json(event_json_);
}

std::optional<std::string> PageMatch::finish(const format::Receipt& receipt, uint64_t event_count) {
  expect(shown_, kListClose);
  expect(shown_, format::kScriptOpen);
  auto span = source_.json_span();
  // The part shown ends where the JSON was compared from.
  if (!span.ok() || shown_.at != span.value().begin) same_ = false;
  const auto [before_events, after_events] = single_line_frame(receipt);
  expect_json(after_events);
  expect(json_, format::kScriptClose);
  expect(json_, kPageClose);
  if (json_.at != source_.text().size()) same_ = false;
  // What was guessed at the start is what the page of this receipt holds.
  if (before_events != json_before_events_ || page_head(receipt) != head_ ||
      count_ != std::to_string(event_count)) {
    same_ = false;
  }
  if (same_) return std::nullopt;
  return "page does not match its embedded receipt";
}

}  // namespace vt::render
