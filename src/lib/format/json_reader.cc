/*
 * Parses a whole text as a free-form value, a receipt or a key file by running one reader over a
 * fresh scanner and then requiring the end of the text. Whichever step fails, the scanner holds
 * the message and position that are returned.
 */
#include "format/json_reader.h"

#include "format/json_scanner.h"
#include "format/record_reader.h"
#include "format/record_tables.h"

namespace vt::format {
namespace {

// Runs `read` over the whole text: one value, then only white space.
template <typename T, typename F>
Result<T> parse_whole(std::string_view text, F&& read, int max_depth = JsonScanner::kMaxDepth) {
  JsonScanner scanner(text, max_depth);
  Result<T> result{T{}};
  if (!read(scanner, &result.value()) || !scanner.finish()) return scanner.error();
  return result;
}

}  // namespace

// The public header repeats the limit instead of including the scanner, so the two must agree.
static_assert(kMaxNesting == JsonScanner::kMaxDepth);

Result<JsonValue> parse_json_value(std::string_view text, int max_depth) {
  return parse_whole<JsonValue>(
      text, [](JsonScanner& s, JsonValue* out) { return s.read_value(out); }, max_depth);
}

Result<Receipt> parse_receipt(std::string_view text) { return parse_whole<Receipt>(text, read_record<Receipt>); }

Result<KeyFile> parse_key_file(std::string_view text) { return parse_whole<KeyFile>(text, read_record<KeyFile>); }

}  // namespace vt::format
