#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/json_value.h"
#include "os/environment.h"

namespace vt::integrity {

// Written in place of every removed value.
inline constexpr std::string_view kRedactionMarker = "[REDACTED]";

// Non-empty literals in order, then the non-empty UTF-8 values of the named
// variables of `environment` that are set, in order. Unset, empty and
// non-UTF-8 variables are skipped silently.
std::vector<std::string> collect_redaction_values(const std::vector<std::string>& literals,
                                                  const std::vector<std::string>& env_names,
                                                  const os::Environment& environment);

// Replaces each value in turn, scanning left to right without overlaps; a
// later value also matches markers left by earlier ones. Empty values are
// ignored.
std::string redact_text(std::string_view text, const std::vector<std::string>& values);

// ASCII letters lower-cased and "-" read as "_": the name is one of the nine
// built-in sensitive names or ends with "_" followed by one of them.
bool is_sensitive_key(std::string_view name);

// Redacts every string inside `value` with redact_text, and turns the value
// of every member with a sensitive name, whatever its type, into the marker
// without looking inside it. Member names and numbers are never changed.
void redact_json(format::JsonValue& value, const std::vector<std::string>& values);

}  // namespace vt::integrity
