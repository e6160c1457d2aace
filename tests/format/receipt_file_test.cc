/*
 * Tests loading a receipt from a file and changing one in place. Loading covers plain JSON, JSON
 * embedded in a page, and the messages for unreadable or malformed input. The update tests pass a
 * callback to update_receipt, which loads the file, lets the callback edit the receipt and stores
 * the result. They then read the file back to see what was really written. The fixture owns a
 * temporary directory in which the tests create their files.
 */
#include "format/receipt_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/page_script.h"
#include "format/record_json.h"
#include "support/temp_dir.h"

namespace vt::format {
namespace {

namespace fs = std::filesystem;

const std::string kMarker(kScriptOpen);

// The closing script tag in the summary, the number kinds and the non-ASCII output are what a
// round trip could easily damage. The state is sealed, which also matters to the update tests.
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
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    test::write_file(path, bytes);
    return path;
  }
  // Turns success into a fixed text, so that an unexpected load appears as a failed comparison
  // rather than a call to error() on a good result.
  std::string load_error(const std::string& path) {
    auto result = load_receipt(path);
    return result.ok() ? "(loaded)" : result.error().message;
  }

  test::TempDir dir_;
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
    // Inserts a backslash after the <, so that the tag in the summary cannot be mistaken for the
    // end of the script element. The loader has to take it out again for the receipts to compare
    // equal.
    json.replace(at, 8, "<\\/script");
  }
  const std::string page = "\n  <!doctype html><html><body><p>Receipt</p>" + std::string(kMarker) + json +
                           "</script></body></html>\n";
  auto loaded = load_receipt(write("r.html", page));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value(), receipt);
}

TEST_F(LoadReceiptTest, ReportsUnreadableFiles) {
  const std::string missing = dir_.file("missing.json");
  EXPECT_EQ(load_error(missing), "could not read " + missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(load_error(dir_.path()), "could not read " + dir_.path() + ": Is a directory (os error 21)");
  const std::string bad = write("bad.json", "{\"format\": \"\xFF\"}");
  EXPECT_EQ(load_error(bad), "could not read " + bad + ": stream did not contain valid UTF-8");
  // The path is shown with invalid bytes replaced, not as raw bytes.
  const std::string odd = dir_.file("r\xFF.json");
  // The byte 0xFF is not valid UTF-8 and appears in the message as the three bytes EF BF BD, the
  // replacement character U+FFFD.
  EXPECT_EQ(load_error(odd),
            "could not read " + dir_.file("r\xEF\xBF\xBD.json") + ": No such file or directory (os error 2)");
}

TEST_F(LoadReceiptTest, PrefixesReaderMessages) {
  EXPECT_EQ(load_error(write("empty.json", "")), "invalid receipt JSON: EOF while parsing a value at line 1 column 0");
  // The byte order mark is not skipped, so the parser already fails at the first column, although
  // a valid {} follows.
  EXPECT_EQ(load_error(write("bom.json", "\xEF\xBB\xBF{}")),
            "invalid receipt JSON: expected value at line 1 column 1");
  EXPECT_EQ(load_error(write("ws.json", " \n ")), "invalid receipt JSON: EOF while parsing a value at line 2 column 1");
  EXPECT_EQ(load_error(write("page.html", "<html></html>")), "HTML does not contain an embedded Vouchtrail");
  // The extraction succeeds here and the parser then rejects {}. Its column 2 is relative to the
  // embedded JSON, not to the page.
  EXPECT_EQ(load_error(write("page2.html", std::string("<html>") + kMarker + "{}</script>")),
            "invalid receipt JSON: missing field `format` at line 1 column 2");
}

// The sample is already sealed and the update still goes through, so refusing sealed receipts is
// left to the callback. The returned receipt and the file must agree, with the file in the pretty
// encoding.
TEST_F(LoadReceiptTest, UpdateAppliesTheChangeAndStoresTheResult) {
  const std::string path = write("r.json", encode_pretty(sample_receipt()));
  auto stored = update_receipt(path, [](Receipt& r) -> Status {
    r.subject.summary = "changed";
    return {};
  });
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(stored.value().subject.summary, "changed");
  EXPECT_EQ(test::read_file(path), encode_pretty(stored.value()));
}

TEST_F(LoadReceiptTest, UpdateWritesNothingWhenTheChangeOrTheLoadFails) {
  const std::string stored = encode_pretty(sample_receipt());
  const std::string path = write("r.json", stored);
  // The callback edits the receipt before it fails, so this shows that a half-made change is
  // dropped. Its error must come back with the message unaltered.
  auto refused = update_receipt(path, [](Receipt& r) -> Status {
    r.subject.summary = "half done";
    return Error{ErrorKind::kInvalidInput, "receipt is already sealed"};
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "receipt is already sealed");
  EXPECT_EQ(test::read_file(path), stored);
  // Only the original file may remain: a refused update must not leave a temporary file beside it.
  EXPECT_EQ(test::names_in(dir_.path()), std::vector<std::string>{"r.json"});

  const std::string missing = dir_.file("missing.json");
  // This callback would succeed, so the failure can only come from loading. The update must not
  // create the missing file either.
  auto unreadable = update_receipt(missing, [](Receipt&) -> Status { return {}; });
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message, "could not read " + missing + ": " + test::kMissingFile);
  EXPECT_FALSE(test::file_exists(missing));
}

}  // namespace
}  // namespace vt::format
