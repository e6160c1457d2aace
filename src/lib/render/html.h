#pragma once

#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::render {

// Replaces &, <, >, " and ' by their entities (&amp; &lt; &gt; &quot; &#39;)
// in one pass; nothing else changes.
std::string escape_html(std::string_view text);

// The self-contained page that shows the receipt and embeds its single-line
// JSON, with every "</script" (any letter case) written "<\/script". The
// status shown comes from verifying the receipt; an invalid receipt is
// rendered, not refused. The only error would be the encoder's, which cannot
// fail today. Same receipt, same bytes.
Result<std::string> render_html(const format::Receipt& receipt);

}  // namespace vt::render
