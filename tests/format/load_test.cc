/*
 * Checks how receipts come back from disk, as plain JSON or embedded in an HTML page, along with
 * the exact error texts and two small system helpers. The fixture gives the loading tests a fresh
 * temporary directory: a test writes bytes there, hands the path to load_receipt and compares the
 * receipt or the message. The extraction step is also run directly on strings, through a table of
 * cases. The round trips share one sample receipt, so a change to it affects both the JSON and the
 * HTML test.
 */
#include "format/load.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/file_io.h"
#include "format/record_json.h"

namespace vt::format {
namespace {

namespace fs = std::filesystem;

// Has to match the page's opening tag byte for byte: the table below expects swapped attributes or
// an upper-case SCRIPT to be reported as no embedded receipt.
constexpr char kMarker[] = R"(<script id="vouchtrail" type="application/json">)";

// The summary contains a closing script tag, which makes the HTML test depend on escaping. The
// hashes are runs of one character, not digests of the event, so a load that checked the chain
// would refuse this receipt.
Receipt sample_receipt() {
  Receipt r;
  r.format = "https://vouchtrail.example/receipt/v1";
  r.receipt_id = "vt_0123456789abcdef0123456789abcdef";
  r.created_at = "2026-01-02T03:04:05Z";
  r.updated_at = "2026-01-02T03:04:06Z";
  r.state = ReceiptState::kSealed;
  r.subject = {"deploy </script> docs", "ci", "ticket 7", {"prod", ""}};
  r.policy = {30, true, {"TOKEN"}};
  Event e;
  e.sequence = 1;
  e.timestamp = "2026-01-02T03:04:06Z";
  e.kind = "command";
  e.tool = "make";
  e.command = std::vector<std::string>{"make", "docs"};
  // Together with the output below, this covers the double, unsigned and negative number kinds. A
  // decoder that lost the sign of -0.0, squeezed UINT64_MAX into a signed integer or turned 1.0
  // into 1 would change the re-encoded text.
  e.input = JsonObject{{"n", JsonNumber::from_double(-0.0)}, {"big", JsonNumber::from_unsigned(UINT64_MAX)}};
  e.output = JsonArray{JsonNumber::from_double(1.0), JsonNumber::from_negative(-5), "caf\xC3\xA9\n"};
  e.exit_code = -1;
  e.artifacts = {{"out.bin", std::string(64, 'a'), 3}};
  e.previous_hash = std::string(64, '0');
  e.hash = std::string(64, 'b');
  r.events = {e};
  r.chain_head = e.hash;
  r.proof = Proof{"Ed25519", "pk=", "2026-01-02T03:04:07Z", std::string(64, 'c'), "sig=="};
  return r;
}

class LoadReceiptTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vt-load-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and pattern names the real directory only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test loads it. Binary mode keeps the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A successful load yields a text of its own, so a test expecting an error shows a plain
  // mismatch instead of asking a good result for its error.
  std::string load_error(const std::string& path) {
    auto result = load_receipt(path);
    return result.ok() ? "(loaded)" : result.error().message;
  }

  fs::path dir_;
};

TEST_F(LoadReceiptTest, RoundTripsAStoredReceipt) {
  const Receipt receipt = sample_receipt();
  auto loaded = load_receipt(write("r.json", encode_pretty(receipt)));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value(), receipt);
  // The stored text is reproduced byte for byte, number kinds included.
  EXPECT_EQ(encode_pretty(loaded.value()), encode_pretty(receipt));
}

TEST_F(LoadReceiptTest, ReadsTheReceiptEmbeddedInHtml) {
  const Receipt receipt = sample_receipt();
  std::string json = encode_single_line(receipt);
  // What the page writer does to keep the script element whole.
  for (size_t at = json.find("</script"); at != std::string::npos; at = json.find("</script", at)) {
    // Eight characters become nine, and the next search starts at the same position. The backslash
    // now breaks the match there, so the loop moves on and ends. Without this step the tag in the
    // summary would close the script element early and cut the JSON short.
    json.replace(at, 8, "<\\/script");
  }
  // The line break and spaces in front of the doctype must not stop the text from being recognised
  // as a page.
  const std::string page = "\n  <!doctype html><html><body><p>Receipt</p>" + std::string(kMarker) + json +
                           "</script></body></html>\n";
  auto loaded = load_receipt(write("r.html", page));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value(), receipt);
}

// Missing files and directories carry the system's error number. Invalid UTF-8 is reported as a
// failed read too, not as invalid JSON, so the encoding is judged ahead of the syntax.
TEST_F(LoadReceiptTest, ReportsUnreadableFiles) {
  const std::string missing = (dir_ / "missing.json").string();
  EXPECT_EQ(load_error(missing), "could not read " + missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(load_error(dir_.string()), "could not read " + dir_.string() + ": Is a directory (os error 21)");
  const std::string bad = write("bad.json", "{\"format\": \"\xFF\"}");
  EXPECT_EQ(load_error(bad), "could not read " + bad + ": stream did not contain valid UTF-8");
  // The path is shown with invalid bytes replaced, not as raw bytes.
  const std::string odd = (dir_ / "r\xFF.json").string();
  EXPECT_EQ(load_error(odd),
            "could not read " + (dir_ / "r\xEF\xBF\xBD.json").string() + ": No such file or directory (os error 2)");
}

// Parser failures get a prefix, while a page without the marker keeps its message bare. Positions
// count within the extracted JSON: the missing field is at column 2, the end of {}, although those
// characters stand much further along in the page.
TEST_F(LoadReceiptTest, PrefixesReaderMessages) {
  EXPECT_EQ(load_error(write("empty.json", "")), "invalid receipt JSON: EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(load_error(write("bom.json", "\xEF\xBB\xBF{}")),
            "invalid receipt JSON: expected value at line 1 column 1");
  EXPECT_EQ(load_error(write("ws.json", " \n ")), "invalid receipt JSON: EOF while parsing a value at line 2 column 1");
  EXPECT_EQ(load_error(write("page.html", "<html></html>")), "HTML does not contain an embedded Vouchtrail");
  EXPECT_EQ(load_error(write("page2.html", std::string("<html>") + kMarker + "{}</script>")),
            "invalid receipt JSON: missing field `format` at line 1 column 2");
}

struct ExtractCase {
  std::string name;
  std::string text;
  std::string json;  // Or the error message.
  bool ok;
};

// Text whose first character after white space is not < passes through whole, even with a marker
// in it, as the byte order mark row shows. Otherwise the JSON runs from the first marker to the
// closing tag after it, and escaped closing tags lose their backslash. In the overlapping row,
// <\<\/script/script becomes <\</script/script: only the inner sequence changes.
TEST(ExtractReceiptJsonTest, FindsTheEmbeddedJson) {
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
    auto result = extract_receipt_json(c.text);
    // A mismatch ends the test here, before value() is taken from a failure or error() from a
    // success.
    ASSERT_EQ(result.ok(), c.ok);
    EXPECT_EQ(c.ok ? result.value() : result.error().message, c.json);
  }
}

TEST(SystemErrorTextTest, AppendsTheErrorNumber) {
  EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(13), "Permission denied (os error 13)");
}

// A dangling link counts as absent because its target is what matters. The last path goes through
// f, a regular file, so it cannot be resolved and gives false as well.
TEST_F(LoadReceiptTest, PathExistsFollowsLinks) {
  const std::string file = write("f", "x");
  EXPECT_TRUE(path_exists(file));
  EXPECT_TRUE(path_exists(dir_.string()));
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  EXPECT_FALSE(path_exists((dir_ / "dangling").string()));
  EXPECT_FALSE(path_exists((dir_ / "f" / "below").string()));
}

}  // namespace
}  // namespace vt::format
