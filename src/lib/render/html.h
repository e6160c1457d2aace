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

// The page as seal, demo and render write it: the receipt shown with the
// verdict of its own checks. A page whose bytes differ from this for the
// receipt it embeds was not written by us as it stands.
std::string render_page(const format::Receipt& receipt);

}  // namespace vt::render
