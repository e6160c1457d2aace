// The JSON texts of --input-json and --output-json with the values to
// redact. Input: the JSON text, then, each after a NUL byte, a literal to
// redact, "$NAME=value" for a variable the policy names and the environment
// sets, or "$NAME" for one it names but leaves unset.
//
// Properties: collected values are non-empty, valid UTF-8 and distinct; a
// value that is accepted, redacted and stored in an event loads back inside
// the receipt; and for every text, redaction leaves no value in place and
// grows the text by at most the marker's length per match.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_reader.h"
#include "format/receipt_file.h"
#include "format/record_json.h"
#include "format/utf8.h"
#include "integrity/chain.h"
#include "integrity/lifecycle.h"
#include "integrity/redact.h"
#include "os/clock.h"
#include "os/environment.h"
#include "property.h"

namespace {

using vt::format::JsonValue;
using vt::fuzz::require;
using vt::integrity::kRedactionMarker;
using vt::integrity::TextEnd;

class FixedClock final : public vt::os::Clock {
 public:
  vt::os::UtcTime now() const override { return vt::os::UtcTime(std::chrono::seconds(1767323045)); }
  std::chrono::nanoseconds monotonic() const override { return std::chrono::nanoseconds(0); }
};

class MapEnvironment final : public vt::os::Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> variables;
};

std::vector<std::string_view> split_at_nul(std::string_view data) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t nul = data.find('\0'); nul != std::string_view::npos; nul = data.find('\0', start)) {
    parts.push_back(data.substr(start, nul - start));
    start = nul + 1;
  }
  parts.push_back(data.substr(start));
  return parts;
}

// Which bytes of `text` lie inside a marker. A value may be formed anew by a
// marker and what surrounds it (or by two markers), which is by design: the
// text then shows a marker, not the value.
std::vector<bool> marker_bytes(std::string_view text) {
  std::vector<bool> covered(text.size(), false);
  for (size_t at = text.find(kRedactionMarker); at != std::string_view::npos;
       at = text.find(kRedactionMarker, at + 1)) {
    for (size_t i = 0; i < kRedactionMarker.size(); ++i) covered[at + i] = true;
  }
  return covered;
}

bool touches_marker(const std::vector<bool>& covered, size_t begin, size_t size) {
  for (size_t i = begin; i < begin + size; ++i) {
    if (covered[i]) return true;
  }
  return false;
}

// Non-overlapping occurrences, left to right.
size_t count_matches(std::string_view text, std::string_view value) {
  size_t count = 0;
  for (size_t at = text.find(value); at != std::string_view::npos; at = text.find(value, at + value.size())) {
    ++count;
  }
  return count;
}

// Applies the values one at a time and checks each against the text its own
// pass left: a later value may match inside an earlier one's markers, and
// only this value's pass is answerable for this value.
void check_redaction(std::string_view text, const std::vector<std::string>& values, TextEnd end) {
  std::string current(text);
  for (const std::string& value : values) {
    const std::string next = vt::integrity::redact_text(current, {value}, end);
    const size_t matches = count_matches(current, value) + (end == TextEnd::kCut ? 1 : 0);
    require(next.size() <= current.size() + matches * kRedactionMarker.size(),
            "redaction grows the text by at most the marker's length per match");

    const std::vector<bool> covered = marker_bytes(next);
    for (size_t at = next.find(value); at != std::string::npos; at = next.find(value, at + 1)) {
      require(touches_marker(covered, at, value.size()), "redaction leaves no value in the text", value);
    }
    // A cut text must not end in the first part of a value.
    if (end == TextEnd::kCut) {
      for (size_t n = 1; n < value.size() && n <= next.size(); ++n) {
        if (next.ends_with(std::string_view(value).substr(0, n))) {
          require(touches_marker(covered, next.size() - n, n), "a cut text keeps no start of a value", value);
        }
      }
    }
    current = next;
  }
  require(vt::integrity::redact_text(text, values, end) == current,
          "redacting with all values is redacting with each in turn");
}

void collect_strings(const JsonValue& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    out.push_back(value.as_string());
  } else if (value.is_array()) {
    for (const auto& item : value.as_array()) collect_strings(item, out);
  } else if (value.is_object()) {
    for (const auto& [name, item] : value.as_object()) {
      out.push_back(name);
      collect_strings(item, out);
    }
  }
}

const vt::format::Receipt& empty_receipt() {
  static const vt::format::Receipt receipt = [] {
    vt::format::Subject subject{"fuzzing", "fuzzer", "none", {"fuzz"}};
    vt::format::Policy policy{30, true, {}};
    auto created = vt::integrity::create_receipt(subject, policy, FixedClock());
    require(created.ok(), "a receipt can be created");
    return created.value();
  }();
  return receipt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = split_at_nul(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view text = parts[0];
  // Option texts are valid UTF-8 by the time they are parsed; the values of
  // variables may hold any bytes.
  if (!vt::format::is_valid_utf8(text)) return 0;
  std::vector<std::string> literals;
  std::vector<std::string> env_names;
  MapEnvironment environment;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.starts_with('$')) {
      const size_t equals = part.find('=');
      const std::string name(part.substr(1, equals == std::string_view::npos ? std::string_view::npos : equals - 1));
      // Names come from --redact-env, a text option.
      if (!vt::format::is_valid_utf8(name)) return 0;
      env_names.push_back(name);
      if (equals != std::string_view::npos) environment.variables[name] = std::string(part.substr(equals + 1));
    } else {
      if (!vt::format::is_valid_utf8(part)) return 0;
      literals.emplace_back(part);
    }
  }

  const std::vector<std::string> values = vt::integrity::collect_redaction_values(literals, env_names, environment);
  std::set<std::string> distinct;
  for (const std::string& value : values) {
    require(!value.empty(), "collected values are not empty");
    require(vt::format::is_valid_utf8(value), "collected values are valid UTF-8");
    require(distinct.insert(value).second, "collected values are distinct", value);
  }

  check_redaction(text, values, TextEnd::kWhole);
  check_redaction(text, values, TextEnd::kCut);

  auto parsed = vt::format::parse_json_value(text, vt::format::kMaxEventValueNesting);
  if (!parsed.ok()) return 0;
  std::vector<std::string> strings;
  collect_strings(parsed.value(), strings);
  for (const std::string& s : strings) {
    check_redaction(s, values, TextEnd::kWhole);
    check_redaction(s, values, TextEnd::kCut);
  }

  // Recorded as an event's input and output, the value loads back inside
  // the stored receipt.
  vt::format::Receipt receipt = empty_receipt();
  receipt.policy.redact_environment = env_names;
  vt::integrity::NewEvent event{"tool", "fuzz", std::nullopt, parsed.value(), parsed.value(), std::nullopt, {},
                                literals};
  const vt::Status appended = vt::integrity::append_event(receipt, std::move(event), FixedClock(), environment);
  require(appended.ok(), "an accepted value can be recorded", appended.ok() ? "" : appended.error().message);
  const std::string stored = vt::format::encode_pretty(receipt);
  auto loaded = vt::format::decode_receipt(stored);
  require(loaded.ok(), "a recorded value loads inside its receipt", loaded.ok() ? "" : loaded.error().message);
  require(loaded.value() == receipt, "a recorded value loads back unchanged");
  require(vt::integrity::check_chain(loaded.value()).ok(), "a recorded event chains");
  return 0;
}
