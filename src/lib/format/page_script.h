#pragma once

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

// Whether the first character after Unicode white space is "<".
bool looks_like_html(std::string_view text);

// The embedded JSON of a page, with "<\/script" restored to "</script".
// Errors: "HTML does not contain an embedded Vouchtrail", "embedded receipt
// script is not closed".
Result<std::string> extract_embedded_json(std::string_view page);

}  // namespace vt::format
