#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/json_value.h"

namespace vt::render {

inline constexpr std::string_view kRedactionMarker = "[REDACTED]";

// Non-empty literals in order, then the non-empty UTF-8 values of the named
// environment variables that are set, in order.
std::vector<std::string> collect_redaction_values(const std::vector<std::string>& literals,
                                                  const std::vector<std::string>& env_names);

std::string redact_text(std::string_view text, const std::vector<std::string>& values);
bool is_sensitive_key(std::string_view name);
void redact_json(format::JsonValue& value, const std::vector<std::string>& values);

}  // namespace vt::render
