#include "format/field_codec.h"

#include <limits>

namespace vt::format {
namespace {

bool starts_number(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// Reads an integer literal into [low, high]; a double (fraction, exponent
// or beyond 64 bits) is the wrong type, an integer outside the range the
// wrong value.
bool read_integer(JsonScanner& s, int64_t low, uint64_t high, std::string_view wanted, JsonNumber* out) {
  if (!starts_number(s.peek_token())) return s.fail_invalid_type(wanted);
  if (!s.read_number(out)) return false;
  const auto expected = ", expected " + std::string(wanted);
  switch (out->kind()) {
    case JsonNumber::Kind::kDouble:
      return s.fail("invalid type: " + JsonScanner::describe_number(*out) + expected);
    case JsonNumber::Kind::kUnsigned:
      if (out->as_unsigned() <= high) return true;
      break;
    case JsonNumber::Kind::kNegative:
      if (out->as_negative() >= low) return true;
      break;
  }
  return s.fail("invalid value: " + JsonScanner::describe_number(*out) + expected);
}

bool state_from_name(JsonScanner& s, const std::string& name, size_t end, ReceiptState* out) {
  if (name == "open") {
    *out = ReceiptState::kOpen;
  } else if (name == "sealed") {
    *out = ReceiptState::kSealed;
  } else {
    return s.fail_at("unknown variant `" + name + "`, expected `open` or `sealed`", end);
  }
  return true;
}

}  // namespace

bool read_text(JsonScanner& s, std::string* out) {
  if (s.peek_token() != '"') return s.fail_invalid_type("a string");
  return s.read_string(out);
}

bool read_boolean(JsonScanner& s, bool* out) {
  const int c = s.peek_token();
  if (c != 't' && c != 'f') return s.fail_invalid_type("a boolean");
  *out = c == 't';
  return s.read_keyword(*out ? "true" : "false");
}

bool read_u64(JsonScanner& s, uint64_t* out) {
  JsonNumber number = JsonNumber::from_unsigned(0);
  if (!read_integer(s, 0, std::numeric_limits<uint64_t>::max(), "u64", &number)) return false;
  *out = number.as_unsigned();
  return true;
}

bool read_u32(JsonScanner& s, uint32_t* out) {
  JsonNumber number = JsonNumber::from_unsigned(0);
  if (!read_integer(s, 0, std::numeric_limits<uint32_t>::max(), "u32", &number)) return false;
  *out = static_cast<uint32_t>(number.as_unsigned());
  return true;
}

bool read_i32(JsonScanner& s, int32_t* out) {
  JsonNumber number = JsonNumber::from_unsigned(0);
  if (!read_integer(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "i32", &number)) {
    return false;
  }
  const bool negative = number.kind() == JsonNumber::Kind::kNegative;
  *out = static_cast<int32_t>(negative ? number.as_negative() : static_cast<int64_t>(number.as_unsigned()));
  return true;
}

// Only the two spellings are a state: any other value, an empty map or a
// map going on after its one member is no value at all here ("expected
// value" at its first byte, or at the byte after the member); the member's
// own value must be null, the unit of the variant.
bool read_state(JsonScanner& s, ReceiptState* out) {
  const int c = s.peek_token();
  if (c == '"') {
    std::string name;
    if (!s.read_string(&name)) return false;
    return state_from_name(s, name, s.position(), out);
  }
  if (c == JsonScanner::kEnd) return s.fail("EOF while parsing a value");
  if (c != '{') {
    s.advance();
    return s.fail("expected value");
  }
  bool seen = false;
  const bool ok = s.read_object([&](const std::string& key, size_t key_end) {
    seen = true;
    if (!state_from_name(s, key, key_end, out)) return false;
    if (s.peek_token() != 'n') return s.fail_invalid_type("unit");
    if (!s.read_keyword("null")) return false;
    // Only the closing brace may follow; the end of the text is left to
    // the object's own message.
    const int next = s.peek_token();
    if (next == '}' || next == JsonScanner::kEnd) return true;
    s.advance();
    return s.fail("expected value");
  });
  return ok && (seen || s.fail("expected value"));
}

std::string_view receipt_state_name(ReceiptState state) {
  return state == ReceiptState::kSealed ? "sealed" : "open";
}

}  // namespace vt::format
