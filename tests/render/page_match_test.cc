/*
 * Checks that a page is accepted only when it is exactly what render_page writes for the receipt
 * embedded in it. Each case is decided in two ways: matched runs a PageMatch along with the
 * verification of a ReceiptSource, and whole decodes the full text and compares it with a fresh
 * rendering. Both must give the same message, whether the source is text in memory or a file. A
 * separate test covers which file names count as pages.
 */
#include "render/page_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "format/receipt_source.h"
#include "format/record_json.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "render/html.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace vt::render {
namespace {

using format::JsonObject;
using format::JsonValue;

// whole returns this constant itself, while matched gets its text from the report, so the two must
// agree to the letter.
constexpr const char* kMismatch = "page does not match its embedded receipt";

// The key travels with the receipt because each receipt is sealed with a key pair of its own, and
// verification is given the list of keys it may accept.
struct Sealed {
  format::Receipt receipt;
  std::vector<std::string> keys;  // its own public key
};

// A receipt of `events` events with `output` each, sealed.
Sealed sealed_receipt(size_t events, const JsonValue& output) {
  // The summary holds characters that HTML escapes, so matching has to deal with escaped values
  // and not just plain ones.
  auto created = integrity::create_receipt({"Deploy <docs> & 'site'", "ci", "ticket 7", {"a", "b"}}, {30, true, {}},
                                           test::any_clock());
  format::Receipt receipt = std::move(created).value();
  for (size_t i = 0; i < events; ++i) {
    integrity::NewEvent event;
    event.kind = "tool";
    event.tool = "make \"docs\"";
    // The step number gives each event a different input, even though the output is the same for
    // all.
    event.input = JsonObject{{"step", format::JsonNumber::from_unsigned(i)}};
    event.output = output;
    EXPECT_TRUE(integrity::append_event(receipt, std::move(event), test::any_clock(), test::no_environment()).ok());
  }
  const format::KeyFile key = integrity::generate_key_file().value();
  EXPECT_TRUE(integrity::seal_receipt(receipt, key, test::any_clock()).ok());
  return {std::move(receipt), {key.public_key}};
}

// The pinned verdict with the page matched a piece at a time.
std::string matched(format::ReceiptSource& source, const std::vector<std::string>& keys) {
  // Built on the same source that is verified and passed by pointer, so it has to live until the
  // call returns.
  PageMatch match(source);
  auto report = integrity::verify_receipt_source(source, keys, &match);
  return report.ok() ? report.value().message : "error: " + report.error().message;
}

// The same decided on the whole text: the page render_page writes for its
// receipt, byte for byte.
std::string whole(const std::string& text, const std::vector<std::string>& keys) {
  auto receipt = format::decode_receipt(text);
  if (!receipt.ok()) return "error: " + receipt.error().message;
  integrity::VerificationReport report = integrity::verify_receipt(receipt.value(), keys);
  // The page is compared only when the receipt is valid, so a finding of the verification comes
  // before a mismatch. It also means that a mismatch is reported only for a receipt that did
  // verify.
  if (report.valid && text != render_page(receipt.value())) return kMismatch;
  return report.message;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. If there is none, the expectation names the text and
  // replace then throws std::out_of_range, so no row can go on with an unaltered page.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(PageMatchTest, MatchesOnlyThePageOfTheEmbeddedReceipt) {
  // Closing script tags and quotes in the output make the embedded JSON differ from the plain
  // encoding, so the match has to follow that rewriting too.
  const Sealed small = sealed_receipt(3, JsonObject{{"log", "<b>built</b> </script> </SCRIPT> \"ok\""}});
  // Past what the signature check holds in one piece.
  const Sealed large = sealed_receipt(6, std::string(800000, 'o'));
  const std::string valid = "receipt chain and Ed25519 signature are valid";
  const std::vector<std::string> stranger = {integrity::generate_key_file().value().public_key};
  for (const Sealed* sealed : {&small, &large}) {
    const std::string page = render_page(sealed->receipt);
    const std::string count = "Recorded events (" + std::to_string(sealed->receipt.events.size()) + ")";
    const std::string line = format::encode_single_line(sealed->receipt);
    // The index of the comma before the chain head, where the line is cut in two. For
    // {"x":1,"chain_head":2} it is 6: the second part starts at 7 and leaves out the last brace,
    // the first part is the 5 characters after the opening brace, and the result is
    // {"chain_head":2,"x":1}.
    const size_t tail = line.find(",\"chain_head\":");
    // The same receipt with its chain head and proof first: still valid.
    const std::string reordered =
        "{" + line.substr(tail + 1, line.size() - tail - 2) + "," + line.substr(1, tail - 1) + "}";
    // Runs to the end of the page and so includes the closing tags, which is why the row that
    // replaces it adds them again.
    const std::string embedded = page.substr(page.find(format::kScriptOpen) + format::kScriptOpen.size());
    struct Row {
      const char* name;
      std::string text;
      std::string message;
      const std::vector<std::string>* keys = nullptr;  // the receipt's own when null
    };
    // The altered pages still carry a valid receipt, so nothing but the comparison can turn them
    // down. With three events the count (3) becomes (03) in one row and (30) in the next. The row
    // on the last item leaves that item alone and puts an empty one after it. The stored JSON
    // verifies as well, but it is not a page.
    const std::vector<Row> rows = {
        {"the page", page, valid},
        {"a letter of the summary", replaced(page, "<h1>Deploy", "<h1>deploy"), kMismatch},
        {"the status word", replaced(page, "\u2713 VALID", "\u2713 INVALID"), kMismatch},
        {"the last item's tool", replaced(page, "</code></div></li></ol>", "</code></div></li><li></li></ol>"),
         kMismatch},
        {"a count with a leading zero", replaced(page, count, replaced(count, "(", "(0")), kMismatch},
        {"a count too high", replaced(page, count, replaced(count, ")", "0)")), kMismatch},
        {"a byte after the page", page + "\n", kMismatch},
        {"white space before the page", " " + page, kMismatch},
        {"the members in another order",
         replaced(page, embedded, format::make_script_safe(reordered) + "</script></main></body></html>"), kMismatch},
        {"the stored JSON", format::encode_pretty(sealed->receipt), kMismatch},
        // That finding comes first.
        {"another key expected", page + "\n", "public key is not an expected key", &stranger},
    };
    test::TempDir dir;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (sealed == &large ? ", large" : ""));
      const std::vector<std::string>& keys = row.keys != nullptr ? *row.keys : sealed->keys;
      EXPECT_EQ(whole(row.text, keys), row.message);
      format::ReceiptSource text_source = format::ReceiptSource::of_text(row.text);
      EXPECT_EQ(matched(text_source, keys), row.message);
      // From a mapped file, whose pages are let go as the cursors pass.
      test::write_file(dir.file("r.html"), row.text);
      // Opened after the write and gone at the end of the iteration, so this source no longer
      // holds the file when the next row overwrites it.
      auto file_source = format::ReceiptSource::open(dir.file("r.html"));
      ASSERT_TRUE(file_source.ok());
      EXPECT_EQ(matched(file_source.value(), keys), row.message);
    }
  }
}

TEST(PageMatchTest, NamesThatBrowsersOpenAsPages) {
  // Upper and lower case are alike, a directory in front does not matter, and nothing needs to
  // stand before the dot.
  for (const char* name : {"r.html", "R.HTML", "dir/r.htm", "r.HtM", "r.xhtml", "r.XHT", ".html"}) {
    EXPECT_TRUE(named_as_page(name)) << name;
  }
  // The extension must be complete, have its dot and end the name: "r.html.json" goes by its last
  // part, and a trailing slash is enough to rule a name out.
  for (const char* name : {"r.json", "r.html.json", "r.htmlx", "rhtml", "r.ht", "r.xml", "", "r.html/"}) {
    EXPECT_FALSE(named_as_page(name)) << name;
  }
}

}  // namespace
}  // namespace vt::render
