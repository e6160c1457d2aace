#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "format/records.h"

namespace vt::render {

// The page's fixed template, in the pieces that can be made apart. The
// page is, in this order: the head (page_head), the number of events in
// decimal, kListOpen, each event's item (append_event_item), kListClose,
// format::kScriptOpen, the receipt's single-line JSON made script-safe,
// format::kScriptClose and kPageClose. Every piece is exact to the byte.

inline constexpr std::string_view kListOpen = ")</h2><ol>";
inline constexpr std::string_view kListClose = "</ol></section>";
inline constexpr std::string_view kPageClose = "</main></body></html>";

// Appends `text` with &, <, >, " and ' replaced by their entities (&amp;
// &lt; &gt; &quot; &#39;) in one pass; nothing else changes.
void append_escaped(std::string& out, std::string_view text);
// The length append_escaped adds.
size_t escaped_size(std::string_view text);

// Everything before the number of events, with `status` as the verdict
// shown: it ends with "Recorded events (".
void append_page_head(std::string& out, const format::Receipt& receipt, std::string_view status);
size_t page_head_size(const format::Receipt& receipt, std::string_view status);

// One event's item of the list.
void append_event_item(std::string& out, const format::Event& event);
size_t event_item_size(const format::Event& event);

}  // namespace vt::render
