#pragma once

#include <string>
#include <string_view>

namespace vt::format {

// Appends `text` as a quoted JSON string. Every encoding escapes alike: the
// quote, the backslash and the controls below U+0020, nothing else; other
// bytes, non-ASCII included, are copied as they are.
void append_escaped(std::string& out, std::string_view text);

// Orders two keys as their UTF-16 code unit sequences would (the canonical
// member order): negative, zero or positive like memcmp.
int compare_utf16(std::string_view a, std::string_view b);

}  // namespace vt::format
