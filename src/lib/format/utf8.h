#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace vt::format {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subpart with
// U+FFFD, the substitution Unicode recommends. Valid input comes back as is.
std::string to_lossy_utf8(std::string_view bytes);

// `bytes` as text, or "stream did not contain valid UTF-8" when they are not
// valid UTF-8 (how a file that must be text is refused).
Result<std::string> require_utf8(std::string bytes);
// The same check without taking the bytes.
Status check_utf8(std::string_view bytes);

// A path as the user sees it in messages and output lines: its bytes decoded
// lossily, never normalised or made absolute.
inline std::string shown_path(std::string_view path) {
  return to_lossy_utf8(path);
}

}  // namespace vt::format
