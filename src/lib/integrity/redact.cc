#include "integrity/redact.h"

#include <array>
#include <utility>

#include "format/utf8.h"

namespace vt::integrity {

namespace {

constexpr std::array<std::string_view, 9> kSensitiveKeyNames = {
    "password", "passwd",        "secret",      "token",  "api_key",
    "apikey",   "authorization", "private_key", "cookie",
};

std::string normalise_key(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '-') {
      c = '_';
    }
  }
  return out;
}

// One left-to-right pass; matches never overlap because the scan resumes
// right after each one. A text without a match is left alone, not copied.
void replace_all(std::string& target, std::string_view value) {
  const std::string_view text(target);
  size_t match = text.find(value);
  if (match == std::string_view::npos) return;
  std::string out;
  out.reserve(text.size() + kRedactionMarker.size());
  size_t start = 0;
  while (match != std::string_view::npos) {
    out.append(text.substr(start, match - start));
    out.append(kRedactionMarker);
    start = match + value.size();
    match = text.find(value, start);
  }
  out.append(text.substr(start));
  target = std::move(out);
}

// Each value sees the text left by the values before it, markers included.
void redact_in_place(std::string& text, const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    // An empty value would match between every pair of bytes; collected
    // values are never empty, but a caller's own list might hold one.
    if (value.empty()) continue;
    replace_all(text, value);
  }
}

}  // namespace

std::vector<std::string> collect_redaction_values(const std::vector<std::string>& literals,
                                                  const std::vector<std::string>& env_names,
                                                  const os::Environment& environment) {
  std::vector<std::string> values;
  for (const std::string& literal : literals) {
    if (!literal.empty()) values.push_back(literal);
  }
  for (const std::string& name : env_names) {
    std::optional<std::string> value = environment.get(name);
    if (!value || value->empty() || !format::is_valid_utf8(*value)) continue;
    values.push_back(std::move(*value));
  }
  return values;
}

std::string redact_text(std::string_view text, const std::vector<std::string>& values) {
  std::string out(text);
  redact_in_place(out, values);
  return out;
}

bool is_sensitive_key(std::string_view name) {
  const std::string normalised = normalise_key(name);
  const std::string_view key(normalised);
  for (std::string_view sensitive : kSensitiveKeyNames) {
    if (key == sensitive) return true;
    if (key.size() > sensitive.size() && key.ends_with(sensitive) &&
        key[key.size() - sensitive.size() - 1] == '_') {
      return true;
    }
  }
  return false;
}

void redact_json(format::JsonValue& value, const std::vector<std::string>& values) {
  if (value.is_string()) {
    redact_in_place(value.as_string(), values);
  } else if (value.is_array()) {
    for (format::JsonValue& element : value.as_array()) redact_json(element, values);
  } else if (value.is_object()) {
    for (auto& [name, member] : value.as_object()) {
      if (is_sensitive_key(name)) {
        member = format::JsonValue(std::string(kRedactionMarker));
      } else {
        redact_json(member, values);
      }
    }
  }
}

}  // namespace vt::integrity
