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

// The end of a cut text may be the start of a value whose rest was cut
// away; that start is hidden too. Each row's text is cut.
TEST(RedactTest, CutTextHidesTheStartOfAValueAtItsEnd) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> values;
    std::string redacted;
  };
  const Row rows[] = {
      {"start of the value", "aaaahunter", {"hunter2SECRETvalue"}, "aaaa[REDACTED]"},
      {"whole text is a start", "hun", {"hunter2"}, "[REDACTED]"},
      {"whole value at the end", "xhunter2", {"hunter2"}, "x[REDACTED]"},
      {"after a match", "hunter2 hun", {"hunter2"}, "[REDACTED] [REDACTED]"},
      {"no overlap with the match before", "aaa", {"aa"}, "[REDACTED][REDACTED]"},
      {"longest tail that fits", "xabab", {"ababc"}, "x[REDACTED]"},
      {"no start at the end", "hunter2x", {"hunter2"}, "[REDACTED]x"},
      {"one-letter value", "xE", {"E"}, "x[REDACTED]"},
      {"empty text", "", {"abc"}, ""},
      // The cut split a two-byte character of the value: its first byte
      // became U+FFFD.
      {"character split by the cut", "key=pass\uFFFD", {"pass\u00e9word"}, "key=[REDACTED]"},
      {"U+FFFD where the value has ASCII", "key=pass\uFFFD", {"password"}, "key=pass\uFFFD"},
      // Each value hides its own start right after its own matches, before
      // the next value is applied, so an earlier value never sees a marker
      // that a later one puts at the cut ...
      {"order of values", "yab", {"ED]x", "abc"}, "y[REDACTED]"},
      // ... while a later value sees an earlier one's marker, as in a whole
      // text, and the end is still a cut for it.
      {"later value in a cut marker", "xab", {"abc", "D]"}, "x[REDACTE[REDACTED]"},
      {"later value starting at the end of a cut marker", "xab", {"abc", "D]zz"},
       "x[REDACTE[REDACTED]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(redact_text(row.text, row.values, TextEnd::kCut), row.redacted);
  }
  // A whole text ends where its writer stopped: nothing was cut away.
  EXPECT_EQ(redact_text("aaaahunter", {"hunter2SECRETvalue"}), "aaaahunter");
}

TEST(RedactTest, CollectSkipsEmptyAndRepeatedValuesAndPutsLiteralsFirst) {
  const test::FakeEnvironment environment({{"VT_REDACT_TEST_SET", "from-env"},
                                           {"VT_REDACT_TEST_EMPTY", ""},
                                           {"VT_REDACT_TEST_AGAIN", "second"}});
  const std::vector<std::string> values = collect_redaction_values(
      {"first", "", "second", "first"},
      {"VT_REDACT_TEST_UNSET", "VT_REDACT_TEST_EMPTY", "VT_REDACT_TEST_SET", "VT_REDACT_TEST_AGAIN",
       "VT_REDACT_TEST_SET"},
      environment);
  EXPECT_EQ(values, (std::vector<std::string>{"first", "second", "from-env"}));
}

// Texts are decoded before they are stored, so a value with bytes that are
// not UTF-8 is looked for in its decoded form; two values that decode alike
// count once.
TEST(RedactTest, CollectDecodesValuesThatAreNotUtf8) {
  const test::FakeEnvironment environment({{"VT_REDACT_TEST_BAD", "topsecret\xffpart2"},
                                           {"VT_REDACT_TEST_CUT", "topsecret\xfepart2"},
                                           {"VT_REDACT_TEST_SPLIT", "\xE2\x82x"}});
  const std::vector<std::string> values = collect_redaction_values(
      {}, {"VT_REDACT_TEST_BAD", "VT_REDACT_TEST_CUT", "VT_REDACT_TEST_SPLIT"}, environment);
  EXPECT_EQ(values, (std::vector<std::string>{"topsecret\uFFFDpart2", "\uFFFDx"}));
  EXPECT_EQ(redact_text("key=topsecret\uFFFDpart2;", values), "key=[REDACTED];");
}

// Applied again, a value would match inside the markers of its first
// application: one letter given twenty times once grew into megabytes.
TEST(RedactTest, RepeatedValueIsAppliedOnce) {
  const test::FakeEnvironment environment({{"VT_REDACT_TEST_E", "E"}});
  const std::vector<std::string> values = collect_redaction_values(
      std::vector<std::string>(20, "E"), std::vector<std::string>(24, "VT_REDACT_TEST_E"), environment);
  EXPECT_EQ(values, (std::vector<std::string>{"E"}));
  EXPECT_EQ(redact_text("E", values), "[REDACTED]");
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

TEST(RedactTest, JsonAppliesTheCutRuleOnlyToTheNamedTexts) {
  JsonValue value(JsonObject{
      {"stdout", JsonObject{{"text", "a hunt"}, {"truncated", true}}},
      {"stderr", JsonObject{{"text", "b hunt"}, {"truncated", false}}},
      {"list", JsonArray{"c hunt"}},
      {"text", "d hunt"},
  });
  redact_json(value, {"hunter2"}, {{"stdout", "text"}, {"list", "0"}});
  const JsonValue expected(JsonObject{
      {"stdout", JsonObject{{"text", "a [REDACTED]"}, {"truncated", true}}},
      {"stderr", JsonObject{{"text", "b hunt"}, {"truncated", false}}},
      {"list", JsonArray{"c hunt"}},
      {"text", "d hunt"},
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
