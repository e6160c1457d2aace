#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace vt::format {

// The readable page carries the receipt's single-line JSON between this
// exact marker and the first "</script>" after it. The page writer and the
// loader both rely on these two texts, so they live here only.
inline constexpr std::string_view kScriptOpen = R"(<script id="vouchtrail" type="application/json">)";
inline constexpr std::string_view kScriptClose = "</script>";

// The JSON made safe inside the script element: every "</script" (the word
// in any mix of ASCII letter case) becomes "<\/script" with its letters
// kept. "\/" is JSON's escape for "/", so readers decode the same strings.
std::string make_script_safe(std::string_view json);

// Whether `text` is `lower` (ASCII lower case) in any mix of ASCII letter
// case, as HTML's names compare.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower);

// Whether the first character after Unicode white space is "<".
bool looks_like_html(std::string_view text);

// The embedded JSON of a page, with "<\/script" restored to "</script".
// Errors: "HTML does not contain an embedded Vouchtrail", "embedded receipt
// script is not closed".
Result<std::string> extract_embedded_json(std::string_view page);

// Where a page's embedded JSON lies, as it stands in the page: from just
// after kScriptOpen to the first kScriptClose after it, its closing tags
// still escaped. Inside a JSON string "<\/" and "</" read alike, and
// outside one neither is JSON, so that text reads as the restored JSON
// does, only its positions differ (see restored_bytes_before). Looked for
// a window at a time, so that a page need not be held whole to be read.
class EmbeddedJsonFinder {
 public:
  struct Span {
    size_t begin = 0;
    size_t end = 0;
  };
  // Looks at page[0, end), given ends that grow up to the page's size.
  void look(std::string_view page, size_t end);
  // Once the whole page has been looked at; extract_embedded_json's errors.
  Result<Span> span() const;
  // Where the next look begins: the text before it will not be read again.
  size_t done_before() const { return next_; }

 private:
  std::optional<size_t> open_;
  std::optional<size_t> close_;
  size_t next_ = 0;  // Where the search goes on.
};

// How many bytes fewer the restored JSON has than `json` (as it stands in
// a page) on the line of `position`, before it: one for each escaped
// closing tag restoring replaces there. Subtracted from a column, it gives
// the column the restored JSON reports.
size_t restored_bytes_before(std::string_view json, size_t position);

}  // namespace vt::format
