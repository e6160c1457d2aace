#include "integrity/redact.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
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
// Returns where the scan ended in the new text: right after the last marker
// it put in, or 0 when there was no match.
size_t replace_all(std::string& target, std::string_view value) {
  const std::string_view text(target);
  size_t match = text.find(value);
  if (match == std::string_view::npos) return 0;
  std::string out;
  out.reserve(text.size() + kRedactionMarker.size());
  size_t start = 0;
  size_t resume = 0;
  while (match != std::string_view::npos) {
    out.append(text.substr(start, match - start));
    out.append(kRedactionMarker);
    resume = out.size();
    start = match + value.size();
    match = text.find(value, start);
  }
  out.append(text.substr(start));
  target = std::move(out);
  return resume;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Whether the text cut off after `tail` could have gone on into `value`:
// `tail` is where the value begins, or, ending in U+FFFD, the start of the
// value up to a multi-byte character that the cut split (its first bytes
// decode to that U+FFFD). A byte from C2 up opens a multi-byte character.
bool could_continue_into(std::string_view tail, std::string_view value) {
  if (tail.size() < value.size() && value.starts_with(tail)) return true;
  if (!tail.ends_with(kReplacementCharacter)) return false;
  const std::string_view before = tail.substr(0, tail.size() - kReplacementCharacter.size());
  return before.size() < value.size() && value.starts_with(before) &&
         static_cast<unsigned char>(value[before.size()]) >= 0xC2;
}

// Replaces the longest tail of `text` from `from` on that a cut may have
// separated from the rest of `value`. Longest first, as the scan goes left
// to right: the earliest possible start is the one it would have matched.
void replace_cut_tail(std::string& text, size_t from, std::string_view value) {
  // A tail that could continue is at most a U+FFFD longer than the value.
  const size_t reach = value.size() + kReplacementCharacter.size();
  size_t start = text.size() > reach ? text.size() - reach : 0;
  if (start < from) start = from;
  for (; start < text.size(); ++start) {
    if (could_continue_into(std::string_view(text).substr(start), value)) {
      text.replace(start, std::string::npos, kRedactionMarker);
      return;
    }
  }
}

// Each value sees the text left by the values before it, markers included.
void redact_in_place(std::string& text, const std::vector<std::string>& values, TextEnd end) {
  for (const std::string& value : values) {
    // An empty value would match between every pair of bytes; collected
    // values are never empty, but a caller's own list might hold one.
    if (value.empty()) continue;
    const size_t resume = replace_all(text, value);
    if (end == TextEnd::kCut) replace_cut_tail(text, resume, value);
  }
}

// `cut_texts` holds the paths that lead on from `value`, whose first
// `depth` names have been walked to reach it.
void redact_value(format::JsonValue& value, const std::vector<std::string>& values,
                  const std::vector<const MemberPath*>& cut_texts, size_t depth) {
  if (value.is_string()) {
    const bool cut = std::any_of(cut_texts.begin(), cut_texts.end(),
                                 [&](const MemberPath* path) { return path->size() == depth; });
    redact_in_place(value.as_string(), values, cut ? TextEnd::kCut : TextEnd::kWhole);
  } else if (value.is_array()) {
    for (format::JsonValue& element : value.as_array()) redact_value(element, values, {}, depth + 1);
  } else if (value.is_object()) {
    for (auto& [name, member] : value.as_object()) {
      if (is_sensitive_key(name)) {
        member = format::JsonValue(std::string(kRedactionMarker));
        continue;
      }
      std::vector<const MemberPath*> onward;
      for (const MemberPath* path : cut_texts) {
        if (path->size() > depth && (*path)[depth] == name) onward.push_back(path);
      }
      redact_value(member, values, onward, depth + 1);
    }
  }
}

}  // namespace

std::vector<std::string> collect_redaction_values(const std::vector<std::string>& literals,
                                                  const std::vector<std::string>& env_names,
                                                  const os::Environment& environment) {
  std::vector<std::string> values;
  std::set<std::string> seen;
  auto add = [&](std::string value) {
    if (value.empty() || !seen.insert(value).second) return;
    values.push_back(std::move(value));
  };
  for (const std::string& literal : literals) add(format::to_lossy_utf8(literal));
  for (const std::string& name : env_names) {
    std::optional<std::string> value = environment.get(name);
    if (value) add(format::to_lossy_utf8(*value));
  }
  return values;
}

std::string redact_text(std::string_view text, const std::vector<std::string>& values, TextEnd end) {
  std::string out(text);
  redact_in_place(out, values, end);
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

void redact_json(format::JsonValue& value, const std::vector<std::string>& values,
                 const std::vector<MemberPath>& cut_texts) {
  std::vector<const MemberPath*> paths;
  for (const MemberPath& path : cut_texts) paths.push_back(&path);
  redact_value(value, values, paths, 0);
}

}  // namespace vt::integrity
