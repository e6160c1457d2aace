#pragma once

#include <string>
#include <string_view>

namespace vt::format {

// `text` made harmless to print on a terminal line: every C0 control
// (line feeds and tabs included), DEL and every C1 control (U+0080 to
// U+009F) is written as a visible escape such as "\u001b", the form the
// JSON encoders use, so that a receipt id or a file name cannot move the
// cursor, clear the screen or hide what follows. Invalid UTF-8 is decoded
// lossily first, so that no lone C1 byte reaches the terminal either. Text
// without any of these comes back unchanged. The caller appends the line's
// own "\n" after the escaped text.
std::string terminal_safe(std::string_view text);

}  // namespace vt::format
