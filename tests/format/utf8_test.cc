#include "format/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vt::format {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  // The lossy decoding: each maximal invalid subpart becomes one U+FFFD.
  std::string lossy;
};

std::string r(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kReplacement;
  return out;
}

TEST(Utf8Test, ValidatesAndReplacesMaximalSubparts) {
  const Utf8Case cases[] = {
      {"empty", "", true, ""},
      {"ascii with nul and del", std::string("a\0\x7F", 3), true, std::string("a\0\x7F", 3)},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"edges of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true,
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
      // Overlong forms: C0 and C1 never start a sequence; E0 and F0 need a
      // second byte high enough to need their length.
      {"overlong two bytes", "\xC0\xAF", false, r(2)},
      {"overlong two bytes with C1", "a\xC1\xBF" "b", false, "a" + r(2) + "b"},
      {"overlong three bytes", "\xE0\x80\xAF", false, r(3)},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, r(4)},
      // Surrogates (ED A0..BF) and code points above U+10FFFF.
      {"leading surrogate", "\xED\xA0\x80", false, r(3)},
      {"trailing surrogate", "\xED\xBF\xBF", false, r(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, r(4)},
      {"F5 and above never start", "\xF5\x80\xFF", false, r(3)},
      // Truncated sequences: the valid prefix is one subpart.
      {"truncated two bytes at end", "a\xC3", false, "a" + r(1)},
      {"truncated three bytes at end", "\xE2\x82", false, r(1)},
      {"truncated four bytes at end", "\xF0\x9F\x98", false, r(1)},
      {"truncated then ascii", "\xF0\x9F\x98" "x", false, r(1) + "x"},
      {"truncated then a new sequence", "\xE2\x82\xC3\xA9", false, r(1) + "\xC3\xA9"},
      {"lone continuation bytes", "\x80\xBF", false, r(2)},
      {"invalid between valid", "\xC3\xA9\xFF\xC3\xA9", false, "\xC3\xA9" + r(1) + "\xC3\xA9"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(to_lossy_utf8(c.bytes), c.lossy);
    EXPECT_EQ(shown_path(c.bytes), c.lossy);
    EXPECT_TRUE(is_valid_utf8(to_lossy_utf8(c.bytes)));
  }
}

TEST(Utf8Test, RequireUtf8RefusesWithTheStreamMessage) {
  EXPECT_EQ(require_utf8("caf\xC3\xA9").value(), "caf\xC3\xA9");
  auto refused = require_utf8("caf\xE9");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace vt::format
