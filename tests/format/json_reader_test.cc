#include "format/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vt::format {
namespace {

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
      {"\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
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
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e+", "invalid number at line 1 column 3"},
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

TEST(JsonReaderTest, AcceptsOnlyJsonWhiteSpaceAroundTheValue) {
  EXPECT_TRUE(parse_json_value(" \t\r\n{} \t\r\n").ok());
  // A form feed is white space for many tools, but not for JSON.
  EXPECT_EQ(value_error("{}\f"), "trailing characters at line 1 column 3");
}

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
    EXPECT_EQ(static_cast<int>(result.value().as_number().kind()), static_cast<int>(c.expected.kind()));
    EXPECT_TRUE(result.value().as_number() == c.expected);
  }
}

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
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.at("a"), JsonValue(JsonNumber::from_unsigned(2)));
  EXPECT_EQ(object.at("b"), JsonValue(JsonArray{JsonNumber::from_unsigned(3)}));
}

TEST(JsonReaderTest, OrdersKeysByBytes) {
  auto result = parse_json_value("{\"\xC3\xA9\": 1, \"z\": 2, \"Z\": 3, \"\": 4, \"za\": 5}");
  ASSERT_TRUE(result.ok());
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.value().as_object()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "Z", "z", "za", "\xC3\xA9"}));
}

// `depth` containers, each holding the next; the innermost is empty.
std::string nested(const std::string& open, const std::string& close, size_t depth) {
  std::string text;
  for (size_t i = 1; i < depth; ++i) text += open;
  text += open.substr(0, 1) + close;
  for (size_t i = 1; i < depth; ++i) text += close;
  return text;
}

TEST(JsonReaderTest, LimitsNestingTo127Levels) {
  EXPECT_TRUE(parse_json_value(nested("[", "]", 127)).ok());
  EXPECT_EQ(value_error(nested("[", "]", 128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(parse_json_value(nested("{\"a\":", "}", 127)).ok());
  EXPECT_EQ(value_error(nested("{\"a\":", "}", 128)), "recursion limit exceeded at line 1 column 636");
  // Deep input fails at the limit instead of exhausting the stack.
  EXPECT_EQ(value_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReaderTest, ReadsEveryValueKind) {
  auto result = parse_json_value(R"([null, true, false, "s", 1, -2, 3.5, [], {}])");
  ASSERT_TRUE(result.ok());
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

}  // namespace
}  // namespace vt::format
