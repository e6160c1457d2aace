/*
 * Builds the messages for records that do not fit their schema and hands them to the scanner,
 * whose false result read_record passes straight up.
 */
#include "format/record_reader.h"

namespace vt::format {

bool fail_unknown_field(JsonScanner& s, std::span<const std::string_view> names, const std::string& key,
                        size_t key_end) {
  std::string list;
  for (const std::string_view name : names) {
    if (!list.empty()) list += ", ";
    list += "`" + std::string(name) + "`";
  }
  // For an Artifact with key `size`: "unknown field `size`, expected one of `path`, `sha256`,
  // `bytes`".
  return s.fail_at("unknown field `" + key + "`, expected one of " + list, key_end);
}

bool fail_missing_field(JsonScanner& s, std::string_view name) {
  return s.fail("missing field `" + std::string(name) + "`");
}

bool fail_too_short(JsonScanner& s, std::string_view record, size_t count, size_t size) {
  return s.fail("invalid length " + std::to_string(count) + ", expected struct " + std::string(record) + " with " +
                std::to_string(size) + " elements");
}

}  // namespace vt::format
