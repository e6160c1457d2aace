#pragma once

#include <string>
#include <string_view>

#include "format/json_value.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// The strict reader. Every failure message is the reader's text followed by
// " at line L column C" (L from 1; C counts bytes from the start of the
// line, 0 before its first byte). Arrays and objects nest at most 127 deep.
// The position is just after the byte that broke the syntax (the end of the
// text for a premature end); for record errors it is just after the closing
// brace (missing member), the key (unknown or duplicate member) or the value
// (wrong type or value).

// The nesting limit of a whole document.
inline constexpr int kMaxNesting = 127;

// An event's input and output sit three levels down in a receipt (the
// receipt object, the events array, the event object), so a value nested
// deeper than this would make the receipt it is stored in unreadable.
inline constexpr int kMaxEventValueNesting = kMaxNesting - 3;

// Exactly one free-form value, then only JSON white space, nested at most
// `max_depth` deep.
Result<JsonValue> parse_json_value(std::string_view text, int max_depth = kMaxNesting);

// A whole receipt document with the record rules: unknown, duplicate and
// missing members fail, records may also be arrays in declaration order.
Result<Receipt> parse_receipt(std::string_view text);

// A key file: an object with the three string members; other members are
// ignored, duplicates and missing ones fail.
Result<KeyFile> parse_key_file(std::string_view text);

}  // namespace vt::format
