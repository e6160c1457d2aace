/*
 * Walks a JSON text once with a single byte cursor, checking the syntax while it builds values or
 * skips them. The next token's first byte selects the reader, and arrays and objects recurse
 * through callbacks that share one depth counter. A failing reader stores its message with the
 * cursor position and returns false, which callers pass straight up. An offending byte is
 * therefore consumed before the failure is recorded. Line and column are worked out from the
 * stored position when the error is asked for.
 */
#include "format/json_scanner.h"

#include <algorithm>
#include <cstdint>

#include "format/json_escape.h"
#include "format/json_number.h"
#include "format/number_form.h"
#include "format/utf8.h"

namespace vt::format {
namespace {

// Picks the shortest form for the code point: U+20AC is below 0x10000 and becomes the three bytes
// E2 82 AC. Surrogates must be ruled out by the caller, because here they would be encoded like
// any other three-byte value and give invalid UTF-8.
void append_utf8(std::string* out, unsigned cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int JsonScanner::peek_token() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    // Without the cast, a byte of 0x80 or more could turn negative where char is signed, and 0xFF
    // would then equal kEnd.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return kEnd;
}

bool JsonScanner::fail_at(std::string message, size_t pos) {
  error_ = std::move(message);
  error_pos_ = pos;
  return false;
}

Error JsonScanner::error(size_t missing) const {
  const std::string_view before = text_.substr(0, error_pos_);
  const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t last_newline = before.rfind('\n');
  const size_t column =
      (last_newline == std::string_view::npos ? before.size() : before.size() - last_newline - 1) - missing;
  return Error{ErrorKind::kInvalidInput, error_ + " at line " + std::to_string(line) + " column " + std::to_string(column)};
}

bool JsonScanner::enter() {
  // With a limit of 127 the 127th open bracket passes and the 128th fails. The depth is not
  // lowered again on failure, since a failure ends the parse.
  if (++depth_ > max_depth_) return fail("recursion limit exceeded");
  return true;
}

bool JsonScanner::read_string(std::string* out) {
  out->clear();
  peek_token();
  advance();  // The opening quote.
  // Set by raw bytes only. Escapes append valid UTF-8 by themselves, so a string whose raw bytes
  // are all ASCII skips the check at the end. When that check fails, the cursor is already past
  // the closing quote.
  bool non_ascii = false;
  for (;;) {
    // Copy the longest run of plain bytes at once; most strings are one run.
    const char* const data = text_.data();
    // The loop below carries on from wherever this stops. The helper must not pass over a byte of
    // 0x80 or more, or non_ascii would stay false and bad UTF-8 would get through.
    size_t run = static_cast<size_t>(skip_plain_bytes(data + pos_, data + text_.size()) - data);
    while (run < text_.size()) {
      const auto b = static_cast<unsigned char>(text_[run]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      non_ascii |= b >= 0x80;
      ++run;
    }
    out->append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == '"') break;
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (!read_escape(out)) return false;
  }
  // Files are validated before parsing, but command-line text need not be.
  if (non_ascii && !is_valid_utf8(*out)) return fail("invalid unicode code point");
  return true;
}

bool JsonScanner::read_escape(std::string* out) {
  if (pos_ >= text_.size()) return fail("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"': out->push_back('"'); return true;
    case '\\': out->push_back('\\'); return true;
    case '/': out->push_back('/'); return true;
    case 'b': out->push_back('\b'); return true;
    case 'f': out->push_back('\f'); return true;
    case 'n': out->push_back('\n'); return true;
    case 'r': out->push_back('\r'); return true;
    case 't': out->push_back('\t'); return true;
    case 'u': return read_code_point_escape(out);
    default: return fail("invalid escape");
  }
}

// Four hex digits. Too few bytes left for them is the end of the input,
// whatever those bytes are; otherwise a non-hex byte is a bad escape.
bool JsonScanner::read_hex4(unsigned* out) {
  *out = 0;
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail("EOF while parsing a string");
  }
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(text_[pos_++]);
    if (digit < 0) return fail("invalid escape");
    *out = *out * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// The cursor is after "\u". A leading surrogate must be followed at once by
// an escaped trailing one; anything else would leave invalid UTF-8 behind.
// A trailing surrogate on its own is reported as the pair's missing lead.
bool JsonScanner::read_code_point_escape(std::string* out) {
  unsigned cp = 0;
  if (!read_hex4(&cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (const char expected : {'\\', 'u'}) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      if (text_[pos_++] != expected) return fail("unexpected end of hex escape");
    }
    unsigned low = 0;
    if (!read_hex4(&low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

bool JsonScanner::read_number(JsonNumber* out) {
  peek_token();
  // The first byte is read without a length check, so the caller must already have seen a "-" or a
  // digit here.
  const NumberScan scan = scan_number(text_.substr(pos_));
  // Moves on failure too, so that the error lands after the bad byte: "1.x" consumes three bytes.
  pos_ += scan.length;
  switch (scan.status) {
    case NumberScan::Status::kOk: break;
    case NumberScan::Status::kInvalid: return fail("invalid number");
    case NumberScan::Status::kCut: return fail("EOF while parsing a value");
    case NumberScan::Status::kOutOfRange: return fail("number out of range");
  }
  *out = scan.value;
  return true;
}

// Only the word's own bytes are compared. "nul" is a premature end and "nulx" fails after the x,
// while "nullx" succeeds and leaves the x for the next reader to reject.
bool JsonScanner::read_keyword(std::string_view word) {
  peek_token();
  for (const char expected : word) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    if (text_[pos_++] != expected) return fail("expected ident");
  }
  return true;
}

bool JsonScanner::read_value(JsonValue* out) {
  const int c = peek_token();
  switch (c) {
    case kEnd: return fail("EOF while parsing a value");
    case '"': {
      std::string text;
      if (!read_string(&text)) return false;
      *out = JsonValue(std::move(text));
      return true;
    }
    case 't':
    case 'f':
      if (!read_keyword(c == 't' ? "true" : "false")) return false;
      *out = JsonValue(c == 't');
      return true;
    case 'n':
      if (!read_keyword("null")) return false;
      *out = JsonValue(nullptr);
      return true;
    case '[': {
      JsonArray array;
      // The new element is filled in place. Nested reads append to arrays of their own, so the
      // pointer stays valid until the element is complete.
      const bool ok = read_array([&](size_t) { return read_value(&array.emplace_back()); });
      if (!ok) return false;
      *out = JsonValue(std::move(array));
      return true;
    }
    case '{': {
      JsonObject object;
      const bool ok = read_object([&](std::string& key, size_t) {
        JsonValue value;
        if (!read_value(&value)) return false;
        // A repeated key keeps the last value, at the key's sorted place.
        const auto it = object.lower_bound(key);
        if (it != object.end() && it->first == key) {
          it->second = std::move(value);
        } else {
          // lower_bound already found the insertion point, so it serves as the hint. Moving the
          // key out is fine because read_string clears that buffer before reading the next key.
          object.emplace_hint(it, std::move(key), std::move(value));
        }
        return true;
      });
      if (!ok) return false;
      *out = JsonValue(std::move(object));
      return true;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        JsonNumber number = JsonNumber::from_unsigned(0);
        if (!read_number(&number)) return false;
        *out = JsonValue(number);
        return true;
      }
      // Consumed so that the reported column counts the unexpected byte.
      advance();
      return fail("expected value");
  }
}

// Mirrors read_value case by case, and a change to the syntax in one belongs in the other. Strings
// are still unescaped and checked, and numbers still tested for range, in temporaries that are
// then dropped.
bool JsonScanner::skip_value() {
  switch (const int c = peek_token()) {
    case kEnd: return fail("EOF while parsing a value");
    case '{': return read_object([&](const std::string&, size_t) { return skip_value(); });
    case '[': return read_array([&](size_t) { return skip_value(); });
    case '"': {
      std::string text;
      return read_string(&text);
    }
    case 't': return read_keyword("true");
    case 'f': return read_keyword("false");
    case 'n': return read_keyword("null");
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        JsonNumber number = JsonNumber::from_unsigned(0);
        return read_number(&number);
      }
      advance();
      return fail("expected value");
  }
}

std::string JsonScanner::describe_number(const JsonNumber& number) {
  switch (number.kind()) {
    case JsonNumber::Kind::kUnsigned: return "integer `" + std::to_string(number.as_unsigned()) + "`";
    case JsonNumber::Kind::kNegative: return "integer `" + std::to_string(number.as_negative()) + "`";
    case JsonNumber::Kind::kDouble: break;
  }
  // As the stored files write it, which keeps 1.0 apart from the integer 1.
  return "floating point `" + pretty_double(number.as_double()) + "`";
}

// Always returns false. The value is read in full first, so a syntax error inside it is reported
// instead of the type mismatch.
bool JsonScanner::fail_invalid_type(std::string_view wanted) {
  // Skips white space before the start is noted, so that the slice quoted for a string begins at
  // its opening quote.
  peek_token();
  const size_t start = pos_;
  JsonValue value;
  if (!read_value(&value)) return false;
  std::string found;
  if (value.is_null()) {
    found = "null";
  } else if (value.is_bool()) {
    found = value.as_bool() ? "boolean `true`" : "boolean `false`";
  } else if (value.is_number()) {
    found = describe_number(value.as_number());
  } else if (value.is_string()) {
    // The literal as written: escaped, so the message stays on one line.
    found = "string " + std::string(slice(start, pos_));
  } else if (value.is_array()) {
    found = "sequence";
  } else {
    found = "map";
  }
  return fail("invalid type: " + found + ", expected " + std::string(wanted));
}

bool JsonScanner::finish() {
  if (peek_token() == kEnd) return true;
  advance();
  return fail("trailing characters");
}

}  // namespace vt::format
