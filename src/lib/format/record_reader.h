#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_scanner.h"
#include "format/records.h"

namespace vt::format {

// What the reader must know of a record: its name and its member names in
// declaration order, which the array form and the unknown-field message use.
struct RecordShape {
  std::string_view name;
  std::span<const std::string_view> members;
  // Bit i set: member i may be missing or null.
  uint32_t optional_members = 0;
  enum class Unknown { kReject, kSkip } unknown = Unknown::kReject;
};

// Member readers: each reads one value at the cursor into `*out`, failing
// with the invalid-type or invalid-value message for anything else.
bool read_text(JsonScanner& s, std::string* out);
bool read_boolean(JsonScanner& s, bool* out);
bool read_u64(JsonScanner& s, uint64_t* out);
bool read_u32(JsonScanner& s, uint32_t* out);
bool read_i32(JsonScanner& s, int32_t* out);
bool read_text_list(JsonScanner& s, std::vector<std::string>* out);
bool read_state(JsonScanner& s, ReceiptState* out);

// An optional member: null leaves `*out` absent, anything else goes to
// `read(s, &value)`.
template <typename T, typename F>
bool read_optional(JsonScanner& s, std::optional<T>* out, F&& read) {
  if (s.peek_token() == 'n') {
    out->reset();
    return s.read_keyword("null");
  }
  return read(s, &out->emplace());
}

// A list of records: `element(s, &item)` reads one.
template <typename T, typename F>
bool read_record_list(JsonScanner& s, std::vector<T>* out, F&& element) {
  if (s.peek_token() != '[') return s.fail_invalid_type("a sequence");
  return s.read_array([&](size_t) { return element(s, &out->emplace_back()); });
}

bool fail_unknown_field(JsonScanner& s, const RecordShape& shape, const std::string& key, size_t key_end);
bool fail_missing_field(JsonScanner& s, const RecordShape& shape, uint32_t seen);
bool fail_too_short(JsonScanner& s, const RecordShape& shape, size_t count);

// Reads a record in object or array form; `member(index)` reads the value of
// the member with that declaration index at the cursor.
template <typename F>
bool read_record(JsonScanner& s, const RecordShape& shape, F&& member) {
  const int c = s.peek_token();
  const size_t size = shape.members.size();
  if (c == '{') {
    uint32_t seen = 0;
    const bool ok = s.read_object([&](const std::string& key, size_t key_end) {
      size_t index = 0;
      while (index < size && shape.members[index] != key) ++index;
      if (index == size) {
        if (shape.unknown == RecordShape::Unknown::kSkip) {
          JsonValue ignored;
          return s.read_value(&ignored);
        }
        return fail_unknown_field(s, shape, key, key_end);
      }
      if (seen & (uint32_t{1} << index)) return s.fail_at("duplicate field `" + key + "`", key_end);
      seen |= uint32_t{1} << index;
      return member(index);
    });
    return ok && ((seen | shape.optional_members) == (uint32_t{1} << size) - 1 || fail_missing_field(s, shape, seen));
  }
  if (c == '[') {
    size_t count = 0;
    const bool ok = s.read_array([&](size_t index) {
      if (index >= size) {
        s.advance();
        return s.fail("trailing characters");
      }
      ++count;
      return member(index);
    });
    return ok && (count == size || fail_too_short(s, shape, count));
  }
  return s.fail_invalid_type("struct " + std::string(shape.name));
}

}  // namespace vt::format
