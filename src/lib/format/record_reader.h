#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/json_scanner.h"
#include "format/json_value.h"
#include "format/record_schema.h"

namespace vt::format {

// Failures of the record reader: each records its message and returns
// false. The unknown and duplicate member messages are positioned just
// after the key, the others at the cursor.
bool fail_unknown_field(JsonScanner& s, std::span<const std::string_view> names, const std::string& key,
                        size_t key_end);
bool fail_missing_field(JsonScanner& s, std::string_view name);
bool fail_too_short(JsonScanner& s, std::string_view record, size_t count, size_t size);

// R's member names in declaration order, for the unknown-field message.
template <typename R>
inline constexpr auto kMemberNames = [] {
  std::array<std::string_view, RecordSchema<R>::kMembers.size()> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = RecordSchema<R>::kMembers[i].name;
  return names;
}();

// Reads a record of type R at the cursor, in one of two forms:
//  - an object, members in any order: a duplicate fails at once, and so
//    does an unknown member unless the schema skips them; when the object
//    closes, the first required member (in declaration order) not seen
//    fails as missing; optional ones may be missing or null;
//  - an array of the values in declaration order: too few fails with the
//    length, one too many as trailing characters.
// Anything else is the wrong type ("expected struct R").
template <typename R>
bool read_record(JsonScanner& s, R* out) {
  using Schema = RecordSchema<R>;
  constexpr size_t kSize = Schema::kMembers.size();
  static_assert(kSize <= 32, "the seen-set below is one 32-bit word");
  constexpr uint32_t kRequired = [] {
    uint32_t mask = 0;
    for (size_t i = 0; i < kSize; ++i) {
      if (!Schema::kMembers[i].optional) mask |= uint32_t{1} << i;
    }
    return mask;
  }();

  const int c = s.peek_token();
  if (c == '{') {
    uint32_t seen = 0;
    const bool ok = s.read_object([&](const std::string& key, size_t key_end) {
      // The names array rather than the table's rows: the compiler folds
      // it, unrolling this search into inline compares of constant names.
      size_t index = 0;
      while (index < kSize && kMemberNames<R>[index] != key) ++index;
      if (index == kSize) {
        if constexpr (Schema::kUnknown == UnknownMembers::kSkip) {
          JsonValue ignored;
          return s.read_value(&ignored);
        } else {
          return fail_unknown_field(s, kMemberNames<R>, key, key_end);
        }
      }
      const uint32_t bit = uint32_t{1} << index;
      if (seen & bit) return s.fail_at("duplicate field `" + key + "`", key_end);
      seen |= bit;
      return Schema::kMembers[index].read(s, out);
    });
    if (!ok) return false;
    const uint32_t missing = kRequired & ~seen;
    if (missing == 0) return true;
    size_t index = 0;
    while (!(missing & (uint32_t{1} << index))) ++index;
    return fail_missing_field(s, kMemberNames<R>[index]);
  }
  if (c == '[') {
    size_t count = 0;
    const bool ok = s.read_array([&](size_t index) {
      if (index >= kSize) {
        s.advance();
        return s.fail("trailing characters");
      }
      ++count;
      return Schema::kMembers[index].read(s, out);
    });
    return ok && (count == kSize || fail_too_short(s, Schema::kName, count, kSize));
  }
  return s.fail_invalid_type("struct " + std::string(Schema::kName));
}

}  // namespace vt::format
