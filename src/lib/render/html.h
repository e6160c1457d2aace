#pragma once

#include <string>
#include <string_view>

#include "format/records.h"
#include "integrity/verify.h"

namespace vt::render {

// Replaces &, <, >, " and ' by their entities (&amp; &lt; &gt; &quot; &#39;)
// in one pass; nothing else changes.
std::string escape_html(std::string_view text);

// The self-contained page that shows the receipt and embeds its single-line
// JSON, made safe inside the script element. The status shown is the
// report's verdict (the caller verifies); an invalid receipt is rendered,
// not refused. Same receipt and verdict, same bytes.
std::string render_html(const format::Receipt& receipt, const integrity::VerificationReport& report);

}  // namespace vt::render
