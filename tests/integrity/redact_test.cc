#include "integrity/redact.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "format/json_value.h"
#include "support/fakes.h"

namespace vt::integrity {
namespace {

using format::JsonArray;
using format::JsonNumber;
using format::JsonObject;
using format::JsonValue;

TEST(RedactTest, SensitiveKeyRuleMatchesWholeNameOrUnderscoreSuffix) {
  struct Row {
    const char* name;
    bool sensitive;
  };
  const Row rows[] = {
      {"password", true},       {"DB_PASSWORD", true},    {"x-api-key", true},
      {"X-Api-Key", true},      {"apikey", true},         {"client_secret", true},
      {"Set-Cookie", true},     {"Authorization", true},  {"private-key", true},
      {"access_token", true},   {"passwd", true},         {"_token", true},
      {"passwords", false},     {"mypassword", false},    {"secret_key", false},
      {"token_type", false},    {"apikeys", false},       {"authorizations", false},
      {"", false},              {"_", false},             {"x.token", false},
      // Only ASCII letters are lower-cased: a non-ASCII byte stays as it is.
      {"\xC3\x89_TOKEN", true}, {"TOK\xC3\x89N", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_sensitive_key(row.name), row.sensitive);
  }
}

TEST(RedactTest, LaterValuesSeeEarlierMarkers) {
  EXPECT_EQ(redact_text("xabcx", {"abc"}), "x[REDACTED]x");
  EXPECT_EQ(redact_text("xabcx", {"abc", "RED"}), "x[[REDACTED]ACTED]x");
}

TEST(RedactTest, MatchesLeftmostFirstWithoutOverlap) {
  EXPECT_EQ(redact_text("aaa", {"aa"}), "[REDACTED]a");
  EXPECT_EQ(redact_text("aaaa", {"aa"}), "[REDACTED][REDACTED]");
  EXPECT_EQ(redact_text("s3cr3t and s3cr3t", {"s3cr3t"}), "[REDACTED] and [REDACTED]");
}

TEST(RedactTest, TextIsUnchangedWithoutValuesOrMatches) {
  EXPECT_EQ(redact_text("plain text", {}), "plain text");
  EXPECT_EQ(redact_text("plain text", {"Plain"}), "plain text");
  EXPECT_EQ(redact_text("", {"x"}), "");
  // An empty value must not put markers between the characters.
  EXPECT_EQ(redact_text("ab", {""}), "ab");
}

TEST(RedactTest, CollectSkipsEmptyLiteralsAndPutsLiteralsFirst) {
  const test::FakeEnvironment environment(
      {{"VT_REDACT_TEST_SET", "from-env"}, {"VT_REDACT_TEST_EMPTY", ""}, {"VT_REDACT_TEST_BAD_UTF8", "\xff\xfe"}});
  const std::vector<std::string> values = collect_redaction_values(
      {"first", "", "second", "first"},
      {"VT_REDACT_TEST_UNSET", "VT_REDACT_TEST_EMPTY", "VT_REDACT_TEST_BAD_UTF8", "VT_REDACT_TEST_SET"},
      environment);
  EXPECT_EQ(values, (std::vector<std::string>{"first", "second", "first", "from-env"}));
}

TEST(RedactTest, CollectReadsTheProcessEnvironmentAtCallTime) {
  ::setenv("VT_REDACT_TEST_LATE", "one", 1);
  EXPECT_EQ(collect_redaction_values({}, {"VT_REDACT_TEST_LATE"}, os::process_environment()),
            (std::vector<std::string>{"one"}));
  ::setenv("VT_REDACT_TEST_LATE", "two", 1);
  EXPECT_EQ(collect_redaction_values({}, {"VT_REDACT_TEST_LATE"}, os::process_environment()),
            (std::vector<std::string>{"two"}));
  ::unsetenv("VT_REDACT_TEST_LATE");
  EXPECT_TRUE(collect_redaction_values({}, {"VT_REDACT_TEST_LATE"}, os::process_environment()).empty());
}

TEST(RedactTest, JsonRedactsStringsAtEveryDepthButNotNamesOrNumbers) {
  JsonValue value(JsonObject{
      {"hunter2", "key hunter2"},
      {"count", JsonNumber::from_unsigned(2222)},
      {"nested", JsonArray{"hunter2", JsonObject{{"deep", "x hunter2 y"}}, true, nullptr,
                           JsonNumber::from_double(2222.0)}},
  });
  redact_json(value, {"hunter2", "2222"});
  const JsonValue expected(JsonObject{
      {"hunter2", "key [REDACTED]"},
      {"count", JsonNumber::from_unsigned(2222)},
      {"nested", JsonArray{"[REDACTED]", JsonObject{{"deep", "x [REDACTED] y"}}, true, nullptr,
                           JsonNumber::from_double(2222.0)}},
  });
  EXPECT_EQ(value, expected);
}

TEST(RedactTest, JsonTopLevelStringIsRedacted) {
  JsonValue value("token=abc123");
  redact_json(value, {"abc123"});
  EXPECT_EQ(value, JsonValue("token=[REDACTED]"));
}

TEST(RedactTest, SensitiveMemberOfAnyTypeBecomesMarkerWithoutDescent) {
  JsonValue value(JsonObject{
      {"token", JsonObject{{"inner", "keep"}, {"password", "x"}}},
      {"api_key", JsonArray{"a", "b"}},
      {"secret", JsonNumber::from_unsigned(7)},
      {"cookie", false},
      {"passwd", nullptr},
      {"Authorization", "Bearer xyz"},
      {"token_type", "bearer"},
      {"outer", JsonObject{{"client_secret", JsonObject{}}}},
  });
  redact_json(value, {});
  const JsonValue expected(JsonObject{
      {"token", "[REDACTED]"},
      {"api_key", "[REDACTED]"},
      {"secret", "[REDACTED]"},
      {"cookie", "[REDACTED]"},
      {"passwd", "[REDACTED]"},
      {"Authorization", "[REDACTED]"},
      {"token_type", "bearer"},
      {"outer", JsonObject{{"client_secret", "[REDACTED]"}}},
  });
  EXPECT_EQ(value, expected);
}

}  // namespace
}  // namespace vt::integrity
