/*
 * Pins down what the JSON reader accepts, what it yields and the exact wording and position of its
 * errors. The first part reads lone values through parse_json_value; the rest reads receipts and
 * key files, whose records may be given as objects or as arrays. Most tests are tables of a text
 * and its message, so a change of wording or of column counting shows up in many rows at once.
 * ReceiptTextTest holds a valid receipt as separate lines, letting a test replace one line and
 * predict the position. The helpers return "(parsed)" for a text that was accepted, which then
 * fails the comparison with an error message.
 */
#include "format/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "format/record_json.h"

namespace vt::format {
namespace {

// A text and the full message expected for it, shared by the tables for values, receipts and key
// files.
struct ErrorCase {
  std::string text;
  std::string message;
};

std::string value_error(const std::string& text) {
  auto result = parse_json_value(text);
  return result.ok() ? "(parsed)" : result.error().message;
}

TEST(JsonReaderTest, ReportsSyntaxErrorsWithPosition) {
  const std::vector<ErrorCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trUe", "expected ident at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"null\n\n  }", "trailing characters at line 3 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_error(c.text), c.message);
  }
}

// Texts for which more than one message could be argued; each gives the one
// that other readers of the same receipts give. The position is that of a
// lone value; the same text ending a stored receipt gives the same message.
std::vector<ErrorCase> competing_message_cases() {
  return {
      // A number cut by the end of the input is the input's end; a byte
      // that cannot continue it is a bad number.
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1.5e", "EOF while parsing a value at line 1 column 4"},
      {"18446744073709551616.", "EOF while parsing a value at line 1 column 21"},
      {"[1.", "EOF while parsing a value at line 1 column 3"},
      {"1.x", "invalid number at line 1 column 3"},
      {"-a", "invalid number at line 1 column 2"},
      {"1e]", "invalid number at line 1 column 3"},
      // Fewer than four bytes after "\u" is the end, whatever they are.
      {"\"\\u00\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\uD800\\u12", "EOF while parsing a string at line 1 column 11"},
      {"\"\\u00\"x", "invalid escape at line 1 column 6"},
      // A trailing surrogate alone lacks its leading one.
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\udfff\"", "lone leading surrogate in hex escape at line 1 column 7"},
      // After a comma a member is owed; before any member, or after a
      // name, the object is.
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1, ", "EOF while parsing a value at line 1 column 8"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
  };
}

// The message without its " at line L column C".
std::string without_position(const std::string& message) { return message.substr(0, message.rfind(" at line ")); }

TEST(JsonReaderTest, PicksOneMessageWhereSeveralCouldApply) {
  for (const auto& c : competing_message_cases()) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_error(c.text), c.message);
  }
}

TEST(JsonReaderTest, DecidesOverflowOnTheWholeMagnitude) {
  // With a million zeros after the point, the 1 has the value 10^-1000001, and the exponent of
  // 1000000000 brings it to 10^998999999. A reader that capped the exponent at a small limit
  // before counting the zeros would wrongly arrive at zero.
  const std::string million_zeros(1'000'000, '0');
  // About 10^998999999: the zeros must not cancel the exponent early.
  const std::string huge = "0." + million_zeros + "1e1000000000";
  // An out-of-range number is reported at its last byte, so the column equals the length of the
  // text, and a minus sign adds one.
  EXPECT_EQ(value_error(huge), "number out of range at line 1 column " + std::to_string(huge.size()));
  EXPECT_EQ(value_error("-" + huge), "number out of range at line 1 column " + std::to_string(huge.size() + 1));
  // An exponent of twenty nines does not fit in 64 bits, so it must be caught before it wraps
  // around to some small value.
  EXPECT_EQ(value_error("1e99999999999999999999"), "number out of range at line 1 column 22");
  // Leading zeros of an exponent have no weight. This is plain 1e400, above the largest double of
  // about 1.8e308, however many digits the exponent has.
  EXPECT_EQ(value_error("1e+0000000000000000000000400"), "number out of range at line 1 column 28");

  // About 10^-998999999 and others far below the smallest double: zero.
  const std::vector<std::string> tiny = {
      "1" + million_zeros + "e-1000000000",
      "1e-99999999999999999999",
      "0.0e99999999999999999999",
      "0." + million_zeros + "e1000000000",
  };
  for (const std::string& text : tiny) {
    // Some of these texts are over a million bytes long, so only their start goes into the trace.
    SCOPED_TRACE(text.substr(0, 20));
    auto result = parse_json_value(text);
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result.value().as_number().kind(), JsonNumber::Kind::kDouble);
    EXPECT_EQ(result.value().as_number().as_double(), 0.0);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own. Without a minus sign in
    // the text the zero has to be positive.
    EXPECT_FALSE(std::signbit(result.value().as_number().as_double()));
  }
}

TEST(JsonReaderTest, AcceptsOnlyJsonWhiteSpaceAroundTheValue) {
  EXPECT_TRUE(parse_json_value(" \t\r\n{} \t\r\n").ok());
  // A form feed is white space for many tools, but not for JSON.
  EXPECT_EQ(value_error("{}\f"), "trailing characters at line 1 column 3");
}

// Whole numbers are kept exactly while they fit: from 0 to 2^64-1 as unsigned and down to -2^63 as
// negative. One step beyond either end the value becomes a double, as does any number written with
// a fraction or an exponent, even `1.0` or `1e2`. A value too small for a double becomes zero and
// is no error, unlike one that is too large.
TEST(JsonReaderTest, ReadsTheThreeNumberKinds) {
  struct Case {
    std::string text;
    JsonNumber expected;
  };
  const std::vector<Case> cases = {
      {"0", JsonNumber::from_unsigned(0)},
      {"18446744073709551615", JsonNumber::from_unsigned(18446744073709551615u)},
      {"18446744073709551616", JsonNumber::from_double(18446744073709551616.0)},
      {"-1", JsonNumber::from_negative(-1)},
      {"-9223372036854775808", JsonNumber::from_negative(INT64_MIN)},
      {"-9223372036854775809", JsonNumber::from_double(-9223372036854775809.0)},
      {"1.0", JsonNumber::from_double(1.0)},
      {"1e2", JsonNumber::from_double(100.0)},
      {"25E-1", JsonNumber::from_double(2.5)},
      {"0.1", JsonNumber::from_double(0.1)},
      // Halfway between two doubles: correct rounding picks the even one.
      {"9007199254740993.0", JsonNumber::from_double(9007199254740992.0)},
      {"2.2250738585072011e-308", JsonNumber::from_double(2.2250738585072011e-308)},
      {"1.7976931348623157e308", JsonNumber::from_double(1.7976931348623157e308)},
      {"1e-400", JsonNumber::from_double(0.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parse_json_value(c.text);
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_TRUE(result.value().is_number());
    // The kind is compared as well as the value, because `1` and `1.0` must stay different kinds.
    EXPECT_EQ(static_cast<int>(result.value().as_number().kind()), static_cast<int>(c.expected.kind()));
    EXPECT_TRUE(result.value().as_number() == c.expected);
  }
}

// An integer cannot hold a negative zero, so `-0` is read as a double even without a fraction.
// `-1e-400` shrinks to zero and keeps its sign too.
TEST(JsonReaderTest, ReadsMinusZeroAsNegativeZeroDouble) {
  for (const std::string text : {"-0", "-0.0", "-1e-400"}) {
    SCOPED_TRACE(text);
    auto result = parse_json_value(text);
    ASSERT_TRUE(result.ok());
    const JsonNumber& number = result.value().as_number();
    EXPECT_EQ(number.kind(), JsonNumber::Kind::kDouble);
    EXPECT_EQ(number.as_double(), 0.0);
    EXPECT_TRUE(std::signbit(number.as_double()));
  }
}

TEST(JsonReaderTest, DecodesEscapesIntoUtf8) {
  auto result = parse_json_value(R"("\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00 \u0000")");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value().as_string(), std::string("\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \0", 19));
  auto raw = parse_json_value("\"caf\xC3\xA9\"");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.value().as_string(), "caf\xC3\xA9");
}

TEST(JsonReaderTest, KeepsTheLastValueOfARepeatedKey) {
  auto result = parse_json_value(R"({"b": 1, "a": 2, "b": [3]})");
  ASSERT_TRUE(result.ok());
  const JsonObject& object = result.value().as_object();
  // The repeated `b` does not add a second entry. Its later value [3] replaces the 1.
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.at("a"), JsonValue(JsonNumber::from_unsigned(2)));
  EXPECT_EQ(object.at("b"), JsonValue(JsonArray{JsonNumber::from_unsigned(3)}));
}

TEST(JsonReaderTest, OrdersKeysByBytes) {
  auto result = parse_json_value("{\"\xC3\xA9\": 1, \"z\": 2, \"Z\": 3, \"\": 4, \"za\": 5}");
  ASSERT_TRUE(result.ok());
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.value().as_object()) keys.push_back(key);
  // Bytes are ordered as unsigned values: `Z` is 0x5A, `z` is 0x7A and the accented letter starts
  // with 0xC3, so it comes last. Compared as signed bytes it would come before `Z`.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "Z", "z", "za", "\xC3\xA9"}));
}

// `depth` containers, each holding the next; the innermost is empty.
std::string nested(const std::string& open, const std::string& close, size_t depth) {
  // For example, nested("[", "]", 3) is `[[[]]]`. The loops add depth - 1 openings and closings
  // around one empty container.
  std::string text;
  for (size_t i = 1; i < depth; ++i) text += open;
  // Only the first character of `open` is used here, so that `{"a":` yields an empty `{}` at the
  // centre and not a name without a value.
  text += open.substr(0, 1) + close;
  for (size_t i = 1; i < depth; ++i) text += close;
  return text;
}

TEST(JsonReaderTest, LimitsNestingTo127Levels) {
  EXPECT_TRUE(parse_json_value(nested("[", "]", 127)).ok());
  // The error points at the bracket that goes one level too deep, here the 128th byte.
  EXPECT_EQ(value_error(nested("[", "]", 128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(parse_json_value(nested("{\"a\":", "}", 127)).ok());
  // Each of the 127 outer objects takes the five bytes `{"a":`, and the next brace is the one too
  // many: 127 * 5 + 1 = 636.
  EXPECT_EQ(value_error(nested("{\"a\":", "}", 128)), "recursion limit exceeded at line 1 column 636");
  // Deep input fails at the limit instead of exhausting the stack.
  EXPECT_EQ(value_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReaderTest, ReadsEveryValueKind) {
  auto result = parse_json_value(R"([null, true, false, "s", 1, -2, 3.5, [], {}])");
  ASSERT_TRUE(result.ok());
  // The expected values are given their number kind outright, so 1 has to come back as unsigned,
  // -2 as negative and 3.5 as double.
  const JsonArray expected = {nullptr,
                              true,
                              false,
                              "s",
                              JsonNumber::from_unsigned(1),
                              JsonNumber::from_negative(-2),
                              JsonNumber::from_double(3.5),
                              JsonArray{},
                              JsonObject{}};
  EXPECT_EQ(result.value(), JsonValue(expected));
}

// A receipt with one member per line, so that a test can replace one line
// and predict the reported position.
class ReceiptTextTest : public testing::Test {
 protected:
  std::vector<std::string> lines_ = {
      "{",                                                             // 1
      R"("format": "https://vouchtrail.example/receipt/v1",)",         // 2
      R"("receipt_id": "vt_0123456789abcdef0123456789abcdef",)",       // 3
      R"("created_at": "2026-01-02T03:04:05Z",)",                      // 4
      R"("updated_at": "2026-01-02T03:04:06Z",)",                      // 5
      R"("state": "open",)",                                           // 6
      R"("subject": {"summary": "deploy", "actor": "ci", "authorization": "ticket 7", "scope": ["prod"]},)",  // 7
      R"("policy": {"retention_days": 30, "default_sensitive_keys": true, "redact_environment": ["TOKEN"]},)",  // 8
      R"("events": [{)",                                               // 9
      R"("sequence": 1,)",                                             // 10
      R"("timestamp": "2026-01-02T03:04:06Z",)",                       // 11
      R"("kind": "tool",)",                                            // 12
      R"("tool": "deployer",)",                                        // 13
      R"("input": {"b": 1, "a": [true, null, -1, 1.5]},)",             // 14
      R"("output": "done",)",                                          // 15
      R"("exit_code": -1,)",                                           // 16
      R"("artifacts": [{"path": "out.bin", "sha256": "ab", "bytes": 3}],)",  // 17
      R"("previous_hash": "0000",)",                                   // 18
      R"("hash": "1111")",                                             // 19
      "}],",                                                           // 20
      R"("chain_head": "1111")",                                       // 21
      "}",                                                             // 22
  };

  std::string text() const {
    std::string joined;
    for (const auto& line : lines_) joined += line + "\n";
    // Drops the last newline, so the text ends with the closing brace of the receipt.
    joined.pop_back();
    return joined;
  }
  // `line` counts from 1, as the messages do. The old line is put back before returning, so the
  // rows of a table do not affect one another.
  std::string error_with(size_t line, const std::string& replacement) {
    const std::string saved = lines_[line - 1];
    lines_[line - 1] = replacement;
    auto result = parse_receipt(text());
    lines_[line - 1] = saved;
    return result.ok() ? "(parsed)" : result.error().message;
  }
};

TEST_F(ReceiptTextTest, ReadsEveryMember) {
  auto result = parse_receipt(text());
  ASSERT_TRUE(result.ok()) << result.error().message;
  const Receipt& r = result.value();
  EXPECT_EQ(r.format, "https://vouchtrail.example/receipt/v1");
  EXPECT_EQ(r.receipt_id, "vt_0123456789abcdef0123456789abcdef");
  EXPECT_EQ(r.created_at, "2026-01-02T03:04:05Z");
  EXPECT_EQ(r.updated_at, "2026-01-02T03:04:06Z");
  EXPECT_EQ(r.state, ReceiptState::kOpen);
  EXPECT_EQ(r.subject, (Subject{"deploy", "ci", "ticket 7", {"prod"}}));
  EXPECT_EQ(r.policy, (Policy{30, true, {"TOKEN"}}));
  ASSERT_EQ(r.events.size(), 1u);
  const Event& e = r.events[0];
  EXPECT_EQ(e.sequence, 1u);
  EXPECT_EQ(e.timestamp, "2026-01-02T03:04:06Z");
  EXPECT_EQ(e.kind, "tool");
  EXPECT_EQ(e.tool, "deployer");
  EXPECT_FALSE(e.command.has_value());
  // The text gives `b` before `a`, while the object is ordered by key, so the order in the text
  // makes no difference to the comparison.
  const JsonObject input = {
      {"a", JsonArray{true, nullptr, JsonNumber::from_negative(-1), JsonNumber::from_double(1.5)}},
      {"b", JsonNumber::from_unsigned(1)}};
  EXPECT_EQ(e.input, JsonValue(input));
  EXPECT_EQ(e.output, JsonValue("done"));
  EXPECT_EQ(e.exit_code, -1);
  EXPECT_EQ(e.artifacts, (std::vector<Artifact>{{"out.bin", "ab", 3}}));
  EXPECT_EQ(e.previous_hash, "0000");
  EXPECT_EQ(e.hash, "1111");
  EXPECT_EQ(r.chain_head, "1111");
  EXPECT_FALSE(r.proof.has_value());
}

// A value of the wrong type or range is reported at its last byte: in `"exit_code": 2147483648`
// the digits fill columns 14 to 23, hence column 23. For an object in the wrong place it is the
// byte after the opening brace, and for an unknown or repeated name the name's closing quote. A
// missing field is noticed only at the closing brace of its record. The integer rows use the first
// value past a limit, such as 2147483648 = 2^31 for an i32.
TEST_F(ReceiptTextTest, ReportsRecordErrorsWithPosition) {
  struct Case {
    size_t line;
    std::string replacement;
    std::string message;
  };
  const std::vector<Case> cases = {
      {2, R"("note": 1, "format": "f",)",
       "unknown field `note`, expected one of `format`, `receipt_id`, `created_at`, `updated_at`, `state`, "
       "`subject`, `policy`, `events`, `chain_head`, `proof` at line 2 column 6"},
      {12, R"("kind": "tool", "kind": "x",)", "duplicate field `kind` at line 12 column 22"},
      {18, R"("previous_hash": "0000", "hashes": 1,)",
       "unknown field `hashes`, expected one of `sequence`, `timestamp`, `kind`, `tool`, `command`, `input`, "
       "`output`, `exit_code`, `artifacts`, `previous_hash`, `hash` at line 18 column 33"},
      {16, R"("exit_code": 2147483648,)", "invalid value: integer `2147483648`, expected i32 at line 16 column 23"},
      {16, R"("exit_code": -2147483649,)", "invalid value: integer `-2147483649`, expected i32 at line 16 column 24"},
      {16, R"("exit_code": "0",)", "invalid type: string \"0\", expected i32 at line 16 column 16"},
      {10, R"("sequence": 1.0,)", "invalid type: floating point `1.0`, expected u64 at line 10 column 15"},
      {10, R"("sequence": 1e2,)", "invalid type: floating point `100.0`, expected u64 at line 10 column 15"},
      {10, R"("sequence": -1,)", "invalid value: integer `-1`, expected u64 at line 10 column 14"},
      {10, R"("sequence": -0,)", "invalid type: floating point `-0.0`, expected u64 at line 10 column 14"},
      {10, R"("sequence": null,)", "invalid type: null, expected u64 at line 10 column 16"},
      {17, R"("artifacts": [{"path": "out.bin", "sha256": "ab", "bytes": 18446744073709551616}],)",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 17 column 79"},
      {8, R"("policy": {"retention_days": 4294967296, "default_sensitive_keys": true, "redact_environment": []},)",
       "invalid value: integer `4294967296`, expected u32 at line 8 column 39"},
      {8, R"("policy": {"retention_days": 30, "default_sensitive_keys": 1, "redact_environment": []},)",
       "invalid type: integer `1`, expected a boolean at line 8 column 60"},
      {7, R"("subject": {"summary": "s", "actor": "a", "authorization": "z", "scope": "prod"},)",
       "invalid type: string \"prod\", expected a sequence at line 7 column 79"},
      {7, R"("subject": "deploy",)", "invalid type: string \"deploy\", expected struct Subject at line 7 column 19"},
      {13, R"("tool": true,)", "invalid type: boolean `true`, expected a string at line 13 column 12"},
      {17, R"("artifacts": {},)", "invalid type: map, expected a sequence at line 17 column 15"},
      {17, R"("artifacts": [[1]],)", "invalid type: integer `1`, expected a string at line 17 column 16"},
      {15, R"("output": [1,,)", "expected value at line 15 column 14"},
      {6, R"("state": "Sealed",)", "unknown variant `Sealed`, expected `open` or `sealed` at line 6 column 17"},
      {6, R"("state": {"closed": null},)", "unknown variant `closed`, expected `open` or `sealed` at line 6 column 18"},
      {21, R"("chain_head": "1111"} x)", "trailing characters at line 21 column 23"},
      {21, "", "missing field `chain_head` at line 22 column 1"},
      {19, "", "missing field `hash` at line 20 column 1"},
      {21, R"("chain_head": "1111", "proof": {"algorithm": "Ed25519"})",
       "missing field `public_key` at line 21 column 55"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replacement);
    // A removed last member leaves a comma behind; drop it with the member.
    if (c.replacement.empty()) {
      const std::string before = lines_[c.line - 2];
      lines_[c.line - 2] = before.substr(0, before.size() - 1);
      EXPECT_EQ(error_with(c.line, c.replacement), c.message);
      // error_with restores only the line it replaced, so the shortened line before it has to be
      // put back here.
      lines_[c.line - 2] = before;
    } else {
      EXPECT_EQ(error_with(c.line, c.replacement), c.message);
    }
  }
}

TEST_F(ReceiptTextTest, PicksTheSameMessageWhenTheTextEndsAStoredReceipt) {
  std::string head;
  for (size_t i = 0; i < 13; ++i) head += lines_[i] + "\n";
  for (const auto& c : competing_message_cases()) {
    SCOPED_TRACE(c.text);
    auto result = parse_receipt(head + "\"input\": " + c.text);
    ASSERT_FALSE(result.ok());
    // The same text now stands on another line and column, so only the wording can be compared.
    EXPECT_EQ(without_position(result.error().message), without_position(c.message));
  }
  // The records' own objects, too.
  const auto receipt_error = [](const std::string& text) {
    // These texts are given whole, not as a value inside an event, so here the position can be
    // checked as well.
    auto result = parse_receipt(text);
    return result.ok() ? std::string("(parsed)") : result.error().message;
  };
  EXPECT_EQ(receipt_error("{\"format\": \"f\","), "EOF while parsing a value at line 1 column 15");
  EXPECT_EQ(receipt_error("{\"format\": \"f\""), "EOF while parsing an object at line 1 column 14");
}

// Since `"state": ` takes nine bytes, the value starts at column 10. Anything other than a string
// or an object is refused there without being read, which is why 1e400 gives "expected value" and
// not "number out of range". In the object form the name is checked before its value, so
// `{"x":null}` fails at the closing quote of `x`, in column 13.
TEST_F(ReceiptTextTest, ReadsTheStateOnlyInItsTwoSpellings) {
  struct Case {
    std::string state;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Not a state at all: stopped at the value's first byte.
      {"1", "expected value at line 6 column 10"},
      {"1.5", "expected value at line 6 column 10"},
      {"null", "expected value at line 6 column 10"},
      {"true", "expected value at line 6 column 10"},
      {R"(["open"])", "expected value at line 6 column 10"},
      {"18446744073709551616", "expected value at line 6 column 10"},
      {"1e400", "expected value at line 6 column 10"},
      // A map names exactly one state and ends there.
      {"{}", "expected value at line 6 column 11"},
      {R"({"open":null,"x":1})", "expected value at line 6 column 22"},
      {R"({"open":null "x"})", "expected value at line 6 column 23"},
      // The state's value is the unit null.
      {R"({"open":1})", "invalid type: integer `1`, expected unit at line 6 column 18"},
      {R"({"open":{}})", "invalid type: map, expected unit at line 6 column 19"},
      {R"({"sealed":[]})", "invalid type: sequence, expected unit at line 6 column 21"},
      {R"({"x":null})", "unknown variant `x`, expected `open` or `sealed` at line 6 column 13"},
      {R"("Open")", "unknown variant `Open`, expected `open` or `sealed` at line 6 column 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(error_with(6, "\"state\": " + c.state + ","), c.message);
  }
}

// The message shows the number as a double is written in the stored files, not as it stood in the
// text: `1e3` is shown as 1000.0, and 18446744073709551616 in its shortest exact form with an
// exponent. Small values change to an exponent between 0.000025 and 0.0000025.
TEST_F(ReceiptTextTest, WritesAFoundDoubleAsTheStoredFilesDo) {
  struct Case {
    std::string value;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"0.000025", "0.000025"},
      {"0.0000025", "2.5e-6"},
      {"1e3", "1000.0"},
      {"-1.5", "-1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string line =
        R"("policy": {"retention_days": )" + c.value + R"(, "default_sensitive_keys": true, "redact_environment": []},)";
    // The text before the value is 29 bytes long and the position is the value's last byte, so for
    // `1e3` the column is 29 + 3 = 32.
    EXPECT_EQ(error_with(8, line), "invalid type: floating point `" + c.found + "`, expected u32 at line 8 column " +
                                       std::to_string(29 + c.value.size()));
  }
}

TEST_F(ReceiptTextTest, TreatsMissingAndNullOptionalMembersAsAbsent) {
  // Index 15 is the `exit_code` line and index 20 the `chain_head` line. An explicit null has to
  // read the same as a member that is not there.
  lines_[15] = R"("exit_code": null,)";
  lines_[20] = R"("chain_head": "1111", "proof": null)";
  auto with_nulls = parse_receipt(text());
  ASSERT_TRUE(with_nulls.ok()) << with_nulls.error().message;
  EXPECT_FALSE(with_nulls.value().events[0].exit_code.has_value());
  EXPECT_FALSE(with_nulls.value().proof.has_value());

  // This overwrites the `exit_code` line, so that member is now missing altogether and not null.
  // The empty command must come back as a present, empty list, which is different from an absent
  // one.
  lines_[15] = R"("command": [],)";
  auto empty_command = parse_receipt(text());
  ASSERT_TRUE(empty_command.ok()) << empty_command.error().message;
  EXPECT_EQ(empty_command.value().events[0].command, std::vector<std::string>{});
  EXPECT_FALSE(empty_command.value().events[0].exit_code.has_value());
}

// A state may be a plain string or an object with the state as its only name and null as its
// value. Both must give the same result.
TEST_F(ReceiptTextTest, AcceptsBothSpellingsOfTheState) {
  for (const std::string state : {R"("sealed")", R"({"sealed": null})"}) {
    SCOPED_TRACE(state);
    lines_[5] = "\"state\": " + state + ",";
    auto result = parse_receipt(text());
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().state, ReceiptState::kSealed);
  }
  lines_[5] = R"("state": {"open": null},)";
  auto open = parse_receipt(text());
  ASSERT_TRUE(open.ok()) << open.error().message;
  EXPECT_EQ(open.value().state, ReceiptState::kOpen);
}

TEST_F(ReceiptTextTest, AppliesTheNestingLimitToEventInputFromTheReceipt) {
  // The receipt, the events list and the event take three levels.
  lines_[13] = "\"input\": " + nested("[", "]", 124) + ",";
  // With the three levels around it, an input 124 deep reaches exactly the limit of 127.
  EXPECT_TRUE(parse_receipt(text()).ok());
  lines_[13] = "\"input\": " + nested("[", "]", 125) + ",";
  // An input of 125 levels makes 128. `"input": ` takes nine bytes, so the 125th bracket is at
  // column 9 + 125 = 134. The replacement equals the line already there, and error_with is used
  // only to get the message.
  EXPECT_EQ(error_with(14, lines_[13]), "recursion limit exceeded at line 14 column 134");
}

// In this form each record is a list of its members in declared order, without names. An event has
// eleven of them, and optional ones cannot be skipped: the null in sixth place stands for the
// input. The outer receipt and the records inside it all use the form here.
TEST(ReceiptArrayFormTest, ReadsRecordsGivenAsArrays) {
  const std::string text =
      R"(["f", "id", "c", "u", "sealed", ["s", "a", "z", []], [30, true, []],)"
      R"( [[2, "t", "k", "x", ["ls"], null, 1, 7, [["p", "d", 9]], "0", "h"]], "h",)"
      R"( ["Ed25519", "pk", "at", "b", "sig"]])";
  auto result = parse_receipt(text);
  ASSERT_TRUE(result.ok()) << result.error().message;
  const Receipt& r = result.value();
  EXPECT_EQ(r.state, ReceiptState::kSealed);
  EXPECT_EQ(r.subject, (Subject{"s", "a", "z", {}}));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].command, std::vector<std::string>{"ls"});
  EXPECT_EQ(r.events[0].output, JsonValue(JsonNumber::from_unsigned(1)));
  EXPECT_EQ(r.events[0].exit_code, 7);
  EXPECT_EQ(r.events[0].artifacts, (std::vector<Artifact>{{"p", "d", 9}}));
  EXPECT_EQ(r.proof, (Proof{"Ed25519", "pk", "at", "b", "sig"}));
}

// Too few elements are reported with their number at the closing bracket. An element too many is
// not counted but reported as trailing characters at its first byte, here the 5 in column 51.
// Reading stops at the inner record, so it does not matter that these texts break off before the
// receipt is complete.
TEST(ReceiptArrayFormTest, RejectsArraysOfTheWrongLength) {
  const std::vector<ErrorCase> cases = {
      {R"(["f"])", "invalid length 1, expected struct Receipt with 10 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct Receipt with 10 elements at line 1 column 2"},
      {R"(["f", "id", "c", "u", "open", ["s", "a", "z"])",
       "invalid length 3, expected struct Subject with 4 elements at line 1 column 45"},
      {R"(["f", "id", "c", "u", "open", ["s", "a", "z", [], 5])", "trailing characters at line 1 column 51"},
      {R"(["f", "id", "c", "u", "open", ["s", "a", "z", [], ])", "trailing comma at line 1 column 51"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parse_receipt(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

// Three events covering the optional members: both present, both absent,
// and an empty command with a negative exit code.
Receipt receipt_with_every_optional_case() {
  Receipt r;
  r.format = "F";
  r.receipt_id = "vt_1";
  r.created_at = "c";
  r.updated_at = "u";
  r.state = ReceiptState::kSealed;
  r.subject = Subject{"s", "a", "z", {"repo"}};
  r.policy = Policy{30, true, {"TOKEN"}};
  // The hashes are short labels and not digests, which the reader accepts. They still link up as
  // in a real chain: each previous_hash is the hash of the event before, and chain_head is that of
  // the last.
  Event full;
  full.sequence = 1;
  full.timestamp = "t1";
  full.kind = "command";
  full.tool = "make";
  full.command = std::vector<std::string>{"make", "-j2"};
  full.input = JsonObject{{"a", JsonNumber::from_unsigned(1)}};
  full.output = JsonObject{{"b", JsonArray{true, nullptr}}};
  full.exit_code = 2;
  full.artifacts = {Artifact{"out", "d", 3}};
  full.previous_hash = "0";
  full.hash = "h1";
  Event bare;
  // Input, command, exit code and artifacts are left at their defaults for this event. The array
  // text in the round trip test spells them as null, null, null and [].
  bare.sequence = 2;
  bare.timestamp = "t2";
  bare.kind = "tool";
  bare.tool = "lint";
  bare.output = "ok";
  bare.previous_hash = "h1";
  bare.hash = "h2";
  Event empty;
  empty.sequence = 3;
  empty.timestamp = "t3";
  empty.kind = "command";
  empty.tool = "true";
  // An empty list that is present, to be kept apart from the missing command of the event before.
  empty.command = std::vector<std::string>{};
  empty.input = JsonObject{};
  empty.output = JsonArray{};
  empty.exit_code = -1;
  empty.previous_hash = "h2";
  empty.hash = "h3";
  r.events = {full, bare, empty};
  r.chain_head = "h3";
  r.proof = Proof{"Ed25519", "pk", "at", "b", "sig"};
  return r;
}

TEST(ReceiptRoundTripTest, ReadsBackPresentAndAbsentOptionalMembersFromEveryForm) {
  Receipt receipt = receipt_with_every_optional_case();
  // These rows repeat by hand the events of receipt_with_every_optional_case, member by member in
  // declared order. A change to one has to be made in the other.
  const std::string events =
      R"([[1, "t1", "command", "make", ["make", "-j2"], {"a": 1}, {"b": [true, null]}, 2, [["out", "d", 3]], "0",)"
      R"( "h1"], [2, "t2", "tool", "lint", null, null, "ok", null, [], "h1", "h2"],)"
      R"( [3, "t3", "command", "true", [], {}, [], -1, [], "h2", "h3"]])";
  const std::string array_form =
      R"(["F", "vt_1", "c", "u", "sealed", ["s", "a", "z", ["repo"]], [30, true, ["TOKEN"]], )" + events +
      R"(, "h3", )";
  // The run with the proof has to come first, because reset() removes it from the shared receipt
  // for good.
  for (const bool with_proof : {true, false}) {
    SCOPED_TRACE(with_proof ? "with proof" : "without proof");
    if (!with_proof) receipt.proof.reset();
    // Two of the texts come from the encoders and one is written by hand, so a mistake that writer
    // and reader have in common would still show in the third.
    const std::string texts[] = {
        encode_pretty(receipt),
        encode_single_line(receipt),
        array_form + (with_proof ? R"(["Ed25519", "pk", "at", "b", "sig"]])" : "null]"),
    };
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      auto result = parse_receipt(text);
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result.value(), receipt);
    }
  }
}

// The message names the record expected at the failing place. `head` is 51 bytes long, so a 1 put
// where the policy belongs stands in column 52. With the 15 bytes of `policy` and the bracket that
// opens the events, the next 1 stands in column 68. `event` stops before its ninth member, the
// artifacts, so the list added there starts them.
TEST(ReceiptArrayFormTest, NamesTheNestedRecordOfTheWrongType) {
  const std::string head = R"(["f", "id", "c", "u", "open", ["s", "a", "z", []], )";
  const std::string policy = R"([1, true, []], )";
  const std::string event = R"([1, "t", "k", "x", null, null, null, null, )";
  const std::vector<ErrorCase> cases = {
      {head + "1", "invalid type: integer `1`, expected struct Policy at line 1 column 52"},
      {head + policy + "[1]", "invalid type: integer `1`, expected struct Event at line 1 column 68"},
      {head + policy + "[" + event + "[1]", "invalid type: integer `1`, expected struct Artifact at line 1 column 112"},
      {head + policy + R"([], "h", [])", "invalid length 0, expected struct Proof with 5 elements at line 1 column 77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parse_receipt(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

// For an empty object the first member in declared order is the one reported, although all the
// required ones are missing. A byte order mark is not skipped and counts as an unexpected first
// byte.
TEST(ReceiptTopLevelTest, ReportsMissingFieldsAndWrongTypes) {
  const std::vector<ErrorCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `format` at line 1 column 2"},
      {"7", "invalid type: integer `7`, expected struct Receipt at line 1 column 1"},
      {"\"r\"", "invalid type: string \"r\", expected struct Receipt at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parse_receipt(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

// Members may come in any order, and an unknown one is passed over whatever it contains, whereas a
// receipt fails on an unknown field. The array form has no names, so there the order is fixed:
// algorithm, private key, public key.
TEST(KeyFileReaderTest, ReadsTheThreeMembersAndIgnoresOthers) {
  auto result = parse_key_file(
      R"({"comment": {"deep": [1, {"x": null}]}, "public_key": "pub", "algorithm": "Ed25519", "private_key": "sec"})");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value().algorithm, "Ed25519");
  EXPECT_EQ(result.value().private_key, "sec");
  EXPECT_EQ(result.value().public_key, "pub");
  auto array_form = parse_key_file(R"(["Ed25519", "sec", "pub"])");
  ASSERT_TRUE(array_form.ok());
  EXPECT_EQ(array_form.value().public_key, "pub");
}

// Ties the reader to encode_pretty: the names the encoder writes must be those the reader looks
// for, and the two keys must not change places.
TEST(KeyFileReaderTest, ReadsBackTheStoredKeyFile) {
  const KeyFile key{"Ed25519", "c2VlZA==", "cHVibGlj"};
  auto result = parse_key_file(encode_pretty(key));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value().algorithm, key.algorithm);
  EXPECT_EQ(result.value().private_key, key.private_key);
  EXPECT_EQ(result.value().public_key, key.public_key);
}

// An ignored member is still checked as JSON, so a trailing comma or too deep a nesting inside
// `extra` is an error. The enclosing object is one level and the 127 brackets bring it to 128;
// they start after ten bytes, so the last is at column 137. A repeated name is reported at once,
// before the members still missing are noticed.
TEST(KeyFileReaderTest, RejectsMissingDuplicateAndMistypedMembers) {
  const std::vector<ErrorCase> cases = {
      {"{\n  \"algorithm\": \"Ed25519\",\n  \"private_key\": \"sec\"\n}",
       "missing field `public_key` at line 4 column 1"},
      {R"({"algorithm": "a", "algorithm": "b"})", "duplicate field `algorithm` at line 1 column 30"},
      {R"({"algorithm": 1})", "invalid type: integer `1`, expected a string at line 1 column 15"},
      {R"({"algorithm": "a", "extra": [1,]})", "trailing comma at line 1 column 32"},
      {"{\"extra\": " + nested("[", "]", 127) + "}", "recursion limit exceeded at line 1 column 137"},
      {R"(["a", "b"])", "invalid length 2, expected struct KeyFile with 3 elements at line 1 column 10"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parse_key_file(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace vt::format
