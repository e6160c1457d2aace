#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "format/json_value.h"
#include "result.h"

namespace vt::format {

// The token layer of the strict reader: one forward pass over the text with a
// byte cursor. Readers return false on failure after recording one message
// with the cursor position; the first failure ends the whole parse, so
// callers simply return false upwards. The cursor position doubles as the
// reported position: bytes consumed so far, counting the offending byte.
class JsonScanner {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kMaxDepth = 127;

  explicit JsonScanner(std::string_view text, int max_depth = kMaxDepth)
      : text_(text), max_depth_(max_depth) {}

  // Skips JSON white space and returns the next byte (0-255) without
  // consuming it, or kEnd.
  int peek_token();
  // Consumes one byte; only after peek_token returned a byte.
  void advance() { ++pos_; }
  size_t position() const { return pos_; }
  // The raw text between two positions.
  std::string_view slice(size_t begin, size_t end) const { return text_.substr(begin, end - begin); }

  // Record a failure at the cursor (or at `pos`); always return false.
  bool fail(std::string message) { return fail_at(std::move(message), pos_); }
  bool fail_at(std::string message, size_t pos);
  // The recorded failure as "<message> at line L column C".
  Error error() const { return error(0); }
  // The same for a reader whose text has `missing` bytes fewer than the
  // scanned one before the failure, on its line: its column is that much
  // smaller.
  Error error(size_t missing) const;
  size_t error_position() const { return error_pos_; }

  // Each reads one token starting at the next non-white-space byte.
  // `out` is replaced (a reused string keeps its capacity).
  bool read_string(std::string* out);
  bool read_number(JsonNumber* out);
  // Reads the keyword `word` ("true", "false" or "null").
  bool read_keyword(std::string_view word);
  // Any value, containers included, with last-wins for repeated keys.
  bool read_value(JsonValue* out);
  // Any value, read for its syntax alone: nothing is built, so a value of
  // any size (a whole receipt inside another document) costs no memory.
  bool skip_value();
  // Reads any value and fails with "invalid type: <found>, expected <wanted>"
  // positioned just after it.
  bool fail_invalid_type(std::string_view wanted);
  // Only white space may follow the top-level value.
  bool finish();

  // Containers. The cursor must be at "[" (or "{"). `element(index)` reads
  // one element at the cursor; `member(key, key_end)` reads the value of
  // one member, `key_end` being the position just after the key string.
  // Both consume the closing bracket and enforce the nesting limit.
  template <typename F>
  bool read_array(F&& element);
  template <typename F>
  bool read_object(F&& member);

  // "integer `-1`", "floating point `1.0`", "floating point `1e+16`": a
  // double as the pretty encoder writes it.
  static std::string describe_number(const JsonNumber& number);

 private:
  bool enter();
  void leave() { --depth_; }
  bool read_hex4(unsigned* out);
  bool read_escape(std::string* out);
  bool read_code_point_escape(std::string* out);

  std::string_view text_;
  size_t pos_ = 0;
  int max_depth_;
  int depth_ = 0;
  std::string error_;
  size_t error_pos_ = 0;
};

template <typename F>
bool JsonScanner::read_array(F&& element) {
  advance();
  if (!enter()) return false;
  int c = peek_token();
  if (c == ']') {
    advance();
    leave();
    return true;
  }
  if (c == kEnd) return fail("EOF while parsing a list");
  for (size_t index = 0;; ++index) {
    if (!element(index)) return false;
    c = peek_token();
    if (c == ',') {
      advance();
      if (peek_token() == ']') {
        advance();
        return fail("trailing comma");
      }
      continue;
    }
    if (c == ']') {
      advance();
      leave();
      return true;
    }
    if (c == kEnd) return fail("EOF while parsing a list");
    advance();
    return fail("expected `,` or `]`");
  }
}

template <typename F>
bool JsonScanner::read_object(F&& member) {
  advance();
  if (!enter()) return false;
  int c = peek_token();
  if (c == '}') {
    advance();
    leave();
    return true;
  }
  std::string key;
  for (;;) {
    if (c == kEnd) return fail("EOF while parsing an object");
    if (c != '"') {
      advance();
      return fail("key must be a string");
    }
    if (!read_string(&key)) return false;
    const size_t key_end = pos_;
    c = peek_token();
    if (c == kEnd) return fail("EOF while parsing an object");
    if (c != ':') {
      advance();
      return fail("expected `:`");
    }
    advance();
    if (!member(key, key_end)) return false;
    c = peek_token();
    if (c == ',') {
      advance();
      c = peek_token();
      // After a comma the text owes a member, which begins as a value does.
      if (c == kEnd) return fail("EOF while parsing a value");
      if (c == '}') {
        advance();
        return fail("trailing comma");
      }
      continue;
    }
    if (c == '}') {
      advance();
      leave();
      return true;
    }
    if (c == kEnd) return fail("EOF while parsing an object");
    advance();
    return fail("expected `,` or `}`");
  }
}

}  // namespace vt::format
