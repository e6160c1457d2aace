#pragma once

#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::render {

std::string escape_html(std::string_view text);

// The self-contained page that shows the receipt and embeds its JSON.
Result<std::string> render_html(const format::Receipt& receipt);

}  // namespace vt::render
