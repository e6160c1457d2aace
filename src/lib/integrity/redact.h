#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/json_value.h"
#include "os/environment.h"

namespace vt::integrity {

// Written in place of every removed value.
inline constexpr std::string_view kRedactionMarker = "[REDACTED]";

// Non-empty literals in order, then the non-empty values of the named
// variables of `environment` that are set, in order; unset and empty
// variables are skipped silently. Each value is taken in its lossily decoded
// form (each maximal invalid UTF-8 sequence as U+FFFD), since that is how its
// bytes appear in the decoded texts it is matched against. A value that
// repeats one before it is dropped: applied again it would only match inside
// the markers the first one left, and grow the text with every repeat.
std::vector<std::string> collect_redaction_values(const std::vector<std::string>& literals,
                                                  const std::vector<std::string>& env_names,
                                                  const os::Environment& environment);

// Whether a text is all there was, or was cut off at a limit, so that
// whatever followed its end is unknown.
enum class TextEnd { kWhole, kCut };

// Replaces each value in turn, scanning left to right without overlaps; a
// later value also matches markers left by earlier ones. Empty values are
// ignored.
//
// A cut text may end in the first part of a value whose rest was cut away.
// So, for a kCut text, each value, right after its own matches and before
// the next value is applied, also replaces the longest tail of the text
// (after its last match) that the value begins with; a final U+FFFD, which
// may be a character split by the cut, counts as the start of any
// multi-byte character of the value. This is what the value's own scan
// would have done had the text gone on with the rest of it.
std::string redact_text(std::string_view text, const std::vector<std::string>& values,
                        TextEnd end = TextEnd::kWhole);

// ASCII letters lower-cased and "-" read as "_": the name is one of the nine
// built-in sensitive names or ends with "_" followed by one of them.
bool is_sensitive_key(std::string_view name);

// The member names that lead from the top of a JSON value to one of its
// strings.
using MemberPath = std::vector<std::string>;

// Redacts every string inside `value` with redact_text, and turns the value
// of every member with a sensitive name, whatever its type, into the marker
// without looking inside it. Member names and numbers are never changed.
// The strings that `cut_texts` leads to are redacted as kCut texts.
void redact_json(format::JsonValue& value, const std::vector<std::string>& values,
                 const std::vector<MemberPath>& cut_texts = {});

}  // namespace vt::integrity
