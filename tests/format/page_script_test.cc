/*
 * Tests finding a receipt's JSON inside a page, on strings alone and without touching the disk. A
 * small helper joins the two functions under test: looks_like_html decides whether the text is a
 * page, and extract_embedded_json runs only if it is. A table then compares the outcome with the
 * expected JSON or error message.
 */
#include "format/page_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::format {
namespace {

// Held as a std::string so that the table rows can be built with +.
const std::string kMarker(kScriptOpen);

// What the loader parses: the whole text, or a page's embedded JSON.
Result<std::string> receipt_json(std::string_view text) {
  // Text not taken for a page comes back unchanged, outer white space included. That is why the
  // byte order mark row expects its marker and tags to survive.
  if (!looks_like_html(text)) return std::string(text);
  return extract_embedded_json(text);
}

struct ExtractCase {
  std::string name;
  std::string text;
  std::string json;  // Or the error message.
  bool ok;
};

// The Unicode row puts ten different white space characters before the <, and the text must still
// count as a page. The zero width space and the byte order mark must not be skipped that way.
TEST(PageScriptTest, FindsTheEmbeddedJson) {
  const std::string m = kMarker;
  const std::vector<ExtractCase> cases = {
      {"plain json kept whole", "  {\"a\": 1}\n", "  {\"a\": 1}\n", true},
      {"empty text is json", "", "", true},
      {"white space only is json", " \t\n", " \t\n", true},
      {"html", "<html>" + m + "{\"a\":1}</script></html>", "{\"a\":1}", true},
      {"ascii white space before <", " \t\r\n\v\f<p>" + m + "1</script>", "1", true},
      {"unicode white space before <",
       "\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"
       "\xE3\x80\x80<p>" + m + "2</script>",
       "2", true},
      {"byte order mark is not white space", "\xEF\xBB\xBF<p>" + m + "3</script>", "\xEF\xBB\xBF<p>" + m + "3</script>",
       true},
      {"zero width space is not white space", "\xE2\x80\x8B<p>", "\xE2\x80\x8B<p>", true},
      {"first of two scripts", "<p>" + m + "1</script>" + m + "2</script>", "1", true},
      {"marker anywhere in the text", "<p>" + m + "</script><p>", "", true},
      {"escaped closing tags restored", "<p>" + m + R"({"t":"<\/script><\/script x"})" + "</script>",
       R"({"t":"</script></script x"})", true},
      {"other letter case left alone", "<p>" + m + R"({"t":"<\/SCRIPT"})" + "</script>", R"({"t":"<\/SCRIPT"})", true},
      {"no overlapping restores", "<p>" + m + R"(<\<\/script/script)" + "</script>", R"(<\</script/script)", true},
      {"other attribute order",
       R"(<p><script type="application/json" id="vouchtrail">{}</script>)",
       "HTML does not contain an embedded Vouchtrail", false},
      {"other letter case", R"(<p><SCRIPT id="vouchtrail" type="application/json">{}</script>)",
       "HTML does not contain an embedded Vouchtrail", false},
      {"unclosed", "<p>" + m + "{}</scrip", "embedded receipt script is not closed", false},
      {"closing tag only before the marker", "<p></script>" + m + "{}", "embedded receipt script is not closed",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = receipt_json(c.text);
    // Fatal on a mismatch, since the next line reads value() or error() according to the expected
    // outcome.
    ASSERT_EQ(result.ok(), c.ok);
    EXPECT_EQ(c.ok ? result.value() : result.error().message, c.json);
  }
}

}  // namespace
}  // namespace vt::format
