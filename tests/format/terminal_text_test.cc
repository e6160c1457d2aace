#include "format/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vt::format {
namespace {

TEST(TerminalTextTest, EscapesControlsAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "vt_0123 r.json", "vt_0123 r.json"},
      {"empty", "", ""},
      {"non-ASCII around the C1 range", "\xC2\xA0\xC2\xB7\xC3\xA9\xE2\x82\xAC", "\xC2\xA0\xC2\xB7\xC3\xA9\xE2\x82\xAC"},
      {"backslashes and quotes stay", "a\\u001b\"b'", "a\\u001b\"b'"},
      {"escape sequence", "\x1B[8mhidden\x1B[0m", "\\u001b[8mhidden\\u001b[0m"},
      {"line feed, carriage return and tab", "a\nb\rc\td", "a\\u000ab\\u000dc\\u0009d"},
      {"nul, unit separator and delete", std::string("\0\x1F\x7F", 3), "\\u0000\\u001f\\u007f"},
      {"first and last C1 control", "\xC2\x80x\xC2\x9B[2J\xC2\x9F", "\\u0080x\\u009b[2J\\u009f"},
      // A lone 9B byte is CSI to some terminals; it is not text, so it
      // arrives as U+FFFD.
      {"lone C1 byte", "a\x9B[2Jb", "a\xEF\xBF\xBD[2Jb"},
      {"C2 cut at the end", "a\xC2", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_safe(c.text), c.shown);
  }
}

}  // namespace
}  // namespace vt::format
