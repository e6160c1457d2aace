#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/receipt_source.h"
#include "format/records.h"
#include "integrity/verify.h"

namespace vt::render {

// Whether a browser opens the file at `path` as a page by its name: the
// name ends in .html, .htm, .xhtml or .xht, in any letter case.
bool named_as_page(std::string_view path);

// Holds the text of `source` to the page render_page writes for the
// receipt that verification reads from it, byte for byte, made and
// compared a piece at a time as the events go by: a page of a million
// events is matched in a few megabytes. Any other text, a JSON receipt
// among them, fails with "page does not match its embedded receipt". The
// status shown must be VALID: the finding is asked for only when the
// receipt passed every check.
class PageMatch final : public integrity::ReadingCheck {
 public:
  explicit PageMatch(format::ReceiptSource& source) : source_(source) {}

  void start(const format::Receipt& head) override;
  void event(const format::Event& event) override;
  std::optional<std::string> finish(const format::Receipt& receipt, uint64_t event_count) override;

 private:
  // Where the comparison has come in one part of the text: the part shown
  // (head and items) and the embedded JSON are compared side by side.
  struct Cursor {
    size_t at = 0;
    size_t released = 0;
    bool releases = false;  // The JSON's pages are let go by its reading.
  };
  // Compares the text at the cursor with `expected` and moves past it;
  // the first difference ends the matching.
  void expect(Cursor& cursor, std::string_view expected);
  // The same for JSON, made script-safe first.
  void expect_json(std::string_view json);

  format::ReceiptSource& source_;
  Cursor shown_;
  Cursor json_;
  bool same_ = true;
  // What start() made of members that the text may hold only after the
  // events (the chain head, the proof): finish() makes them again from the
  // receipt as read, and the two must agree.
  std::string head_;
  std::string json_before_events_;
  // The number of events as the page gives it.
  std::string count_;
  bool first_event_ = true;
  // Made again for each event, in the same memory.
  std::string item_;
  std::string event_json_;
};

}  // namespace vt::render
