/*
 * Pins the page that render_html writes for a receipt, down to the byte. The fixed pieces of the
 * template are repeated here and joined with the values expected between them; make_receipt
 * supplies an unsealed sample that the tests alter. The page is looked at in two halves, split at
 * kPiece23: the visible markup, where values are HTML-escaped, and the embedded JSON, which
 * format::decode_receipt must read back to an equal receipt. The status word comes from a
 * verification report, so render verifies before it renders. Only the last test creates, extends
 * and seals a receipt for real, and only there is VALID expected.
 */
#include "render/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/json_reader.h"
#include "format/json_value.h"
#include "format/receipt_file.h"
#include "format/records.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "support/fakes.h"

namespace vt::render {
namespace {

using format::JsonObject;
using format::JsonValue;

// Stands in the place of a predecessor's hash: make_event uses it as previous_hash, and the test
// without events sets it as the chain head.
const std::string kGenesis(64, '0');
// Has the form of a hash but is not computed from any event, so receipts built on it are expected
// to show INVALID.
const std::string kHashA(64, 'a');

// The template pieces, written here independently of the renderer so that a
// slip in either copy shows up as a difference.
const std::string kPiece1 =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><title>Vouchtrail ";
const std::string kStyle =
    ":root{--paper:#f4f0e6;--sheet:#fffdf7;--ink:#171713;--proof:#b9f227;--signal:#ff5c35}*{box-"
    "sizing:border-box}body{margin:0;background:var(--paper);color:var(--ink);font:16px/1.55 "
    "ui-monospace,monospace}main{width:min(900px,calc(100% - 32px));margin:40px auto "
    "80px}header{border:3px solid;padding:24px;background:var(--sheet);box-shadow:7px 7px 0 "
    "var(--ink)}h1{font:clamp(34px,7vw,68px)/.95 Arial Black,sans-serif;margin:8px 0 "
    "18px}.status{display:inline-block;background:var(--proof);border:2px solid;padding:8px "
    "12px;font-weight:800}dl{display:grid;grid-template-columns:180px 1fr;gap:8px;margin:28px "
    "0}dt{font-weight:800}dd{margin:0;overflow-wrap:anywhere}section{margin-top:48px}li{display:"
    "grid;grid-template-columns:56px 1fr;gap:16px;border-top:2px solid;padding:18px "
    "0}.seq{font:28px Arial Black,sans-serif;color:#3b5bdb}p{margin:4px "
    "0}code{font-size:12px;overflow-wrap:anywhere}.warning{border-left:10px solid "
    "var(--signal);padding:12px 16px;background:var(--sheet)}@media(max-width:560px){dl{grid-"
    "template-columns:1fr}main{margin-top:16px}}";
// kStyle must stay defined above this line, as the constants of one file are initialised in the
// order they are written. The pieces carry odd numbers because values fill the even places between
// them: 2 is the receipt ID in the title, 4 the summary, 6 the status word, and so on up to 24,
// the JSON.
const std::string kPiece3 = "</title><style>" + kStyle +
                            "</style></head><body><main><header><span>VOUCHTRAIL / "
                            "V1</span><h1>";
// The three bytes are the check mark U+2713 in UTF-8. It is part of the fixed text, so it stands
// before INVALID as well.
const std::string kPiece5 = "</h1><span class=status>\xE2\x9C\x93 ";
const std::string kPiece7 = "</span></header><dl><dt>Receipt ID</dt><dd>";
const std::string kPiece9 = "</dd><dt>Actor (declared)</dt><dd>";
const std::string kPiece11 = "</dd><dt>Authorization</dt><dd>";
const std::string kPiece13 = "</dd><dt>Scope</dt><dd>";
const std::string kPiece15 = "</dd><dt>Signed</dt><dd>";
const std::string kPiece17 = "</dd><dt>Chain head</dt><dd><code>";
const std::string kPiece19 =
    "</code></dd></dl><p class=warning><strong>Integrity, not intent.</strong> A valid "
    "signature proves this bundle is unchanged. It does not prove identity, authorization "
    "legitimacy, or correctness.</p><section><h2>Recorded events (";
const std::string kPiece21 = ")</h2><ol>";
// visible_part and embedded_json split the page at this marker, so a change to it in the renderer
// breaks those helpers and not just the byte comparison.
const std::string kPiece23 =
    "</ol></section><script id=\"vouchtrail\" type=\"application/json\">";
// No newline follows the last tag; embedded_json relies on that when it cuts this piece off by its
// length.
const std::string kPiece25 = "</script></main></body></html>";

// Takes the values as they are shown: the sequence already padded, the text already escaped. The
// bytes C2 B7 are a middle dot in UTF-8.
std::string event_item(const std::string& seq, const std::string& kind, const std::string& tool,
                       const std::string& timestamp, const std::string& hash) {
  return "<li><span class=seq>" + seq + "</span><div><strong>" + kind + "</strong><p>" + tool +
         " \xC2\xB7 " + timestamp + "</p><code>" + hash + "</code></div></li>";
}

// Both hashes are the same whatever the sequence, so a second event made here does not link to the
// first. That is enough for layout tests, which only need the stored values printed.
format::Event make_event(uint64_t sequence, std::string kind, std::string tool) {
  format::Event event;
  event.sequence = sequence;
  event.timestamp = "2024-05-01T10:00:00Z";
  event.kind = std::move(kind);
  event.tool = std::move(tool);
  event.input = JsonValue(JsonObject{{"target", "docs"}});
  event.output = JsonValue("ok");
  event.previous_hash = kGenesis;
  event.hash = kHashA;
  return event;
}

// No state is set, and the byte comparison expects the default to be written as "open". There is
// no proof, and chain_head repeats the made-up hash of the one event.
format::Receipt make_receipt() {
  format::Receipt receipt;
  receipt.format = integrity::kFormatId;
  receipt.receipt_id = "vt_00112233445566778899aabbccddeeff";
  receipt.created_at = "2024-05-01T09:00:00Z";
  receipt.updated_at = "2024-05-01T10:00:00Z";
  receipt.subject = {"Deploy docs", "ci-bot", "ticket 42", {"docs"}};
  receipt.policy = {30, true, {}};
  receipt.events.push_back(make_event(1, "tool", "make"));
  receipt.chain_head = kHashA;
  return receipt;
}

// The report is made from the same receipt, so the status word belongs to the values printed
// beside it.
std::string render(const format::Receipt& receipt) {
  return render_html(receipt, integrity::verify_receipt(receipt));
}

// The visible part of the page: everything before the embedded JSON.
std::string visible_part(const std::string& page) {
  return page.substr(0, page.find(kPiece23));
}

// The end is cut by length and not by a search for the closing tag, so a closing tag left inside
// the JSON would stay in the result and be noticed. The page must contain kPiece23 and end in
// kPiece25.
std::string embedded_json(const std::string& page) {
  const size_t start = page.find(kPiece23) + kPiece23.size();
  return page.substr(start, page.size() - kPiece25.size() - start);
}

// When decoding fails, the expectation is recorded and an empty receipt is returned, so the caller
// can go on to compare without reading a value that is not there.
format::Receipt read_back(const std::string& page) {
  auto receipt = format::decode_receipt(page);
  EXPECT_TRUE(receipt.ok()) << receipt.error().message;
  return receipt.ok() ? receipt.value() : format::Receipt{};
}

TEST(HtmlTest, EscapesTheFiveCharactersInOnePass) {
  EXPECT_EQ(escape_html("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
  // Text that looks like an entity is still plain text, so its ampersand is escaped, and just
  // once. Replacing one character after another could also go wrong the other way round: "<" would
  // become "&lt;" and then "&amp;lt;".
  EXPECT_EQ(escape_html("&lt;"), "&amp;lt;");
  // UTF-8 sequences pass through byte for byte, as do slash, backslash, backquote and equals sign.
  EXPECT_EQ(escape_html("caf\xC3\xA9 / \\ ` = \xE2\x9C\x93"), "caf\xC3\xA9 / \\ ` = \xE2\x9C\x93");
  EXPECT_EQ(escape_html(""), "");
}

TEST(HtmlTest, RendersASmallReceiptByteForByte) {
  // Written out by hand, so the order of members and the absence of white space are checked too.
  // Empty lists appear as [], while the proof an open receipt lacks is not mentioned.
  const std::string json =
      "{\"format\":\"https://vouchtrail.dev/receipt/v1\","
      "\"receipt_id\":\"vt_00112233445566778899aabbccddeeff\","
      "\"created_at\":\"2024-05-01T09:00:00Z\",\"updated_at\":\"2024-05-01T10:00:00Z\","
      "\"state\":\"open\",\"subject\":{\"summary\":\"Deploy docs\",\"actor\":\"ci-bot\","
      "\"authorization\":\"ticket 42\",\"scope\":[\"docs\"]},\"policy\":{\"retention_days\":30,"
      "\"default_sensitive_keys\":true,\"redact_environment\":[]},\"events\":[{\"sequence\":1,"
      "\"timestamp\":\"2024-05-01T10:00:00Z\",\"kind\":\"tool\",\"tool\":\"make\","
      "\"input\":{\"target\":\"docs\"},\"output\":\"ok\",\"artifacts\":[],\"previous_hash\":\"" +
      kGenesis + "\",\"hash\":\"" + kHashA + "\"}],\"chain_head\":\"" + kHashA + "\"}";
  // The receipt ID is expected twice in the visible part, in the title and in the list. "INVALID"
  // and "not sealed" are not stored in the receipt; the renderer derives them from the report and
  // the absent proof.
  const std::string expected =
      kPiece1 + "vt_00112233445566778899aabbccddeeff" + kPiece3 + "Deploy docs" + kPiece5 +
      "INVALID" + kPiece7 + "vt_00112233445566778899aabbccddeeff" + kPiece9 + "ci-bot" +
      kPiece11 + "ticket 42" + kPiece13 + "docs" + kPiece15 + "not sealed" + kPiece17 + kHashA +
      kPiece19 + "1" + kPiece21 + event_item("01", "tool", "make", "2024-05-01T10:00:00Z", kHashA) +
      kPiece23 + json + kPiece25;
  EXPECT_EQ(render(make_receipt()), expected);
}

TEST(HtmlTest, EscapesEveryVisibleSlotButKeepsJsonText) {
  // All five characters stand in a row, so a slot that misses even one of them does not show the
  // full escaped run.
  const std::string nasty = "&<>\"'";
  const std::string shown = "&amp;&lt;&gt;&quot;&#39;";
  format::Receipt receipt = make_receipt();
  receipt.receipt_id = "id" + nasty;
  receipt.subject = {"sum" + nasty, "act" + nasty, "auth" + nasty, {"sc" + nasty}};
  receipt.chain_head = "head" + nasty;
  format::Event& event = receipt.events[0];
  event.kind = "kind" + nasty;
  event.tool = "tool" + nasty;
  event.timestamp = "time" + nasty;
  event.hash = "hash" + nasty;
  receipt.state = format::ReceiptState::kSealed;
  // The signing time needs a proof to come from. This one is made up and does not verify, which
  // does not keep the page from being rendered.
  receipt.proof = format::Proof{"Ed25519", "pk", "signed" + nasty, kHashA, "sig"};

  const std::string page = render(receipt);
  const std::string visible = visible_part(page);
  // Each entry is the markup right before a slot plus the start of its value, which ties the
  // search to that slot: the ID, for one, is looked for after the title text and again after a
  // <dd>.
  for (const char* slot : {"<title>Vouchtrail id", "<h1>sum", "<dd>id", "<dd>act", "<dd>auth",
                           "<dd>sc", "<dd>signed", "<code>head", "<strong>kind", "<p>tool",
                           " \xC2\xB7 time", "<code>hash"}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(visible.find(slot + shown), std::string::npos);
  }
  // Catches the raw run anywhere in the visible half, also in places the list above does not name.
  EXPECT_EQ(visible.find(nasty), std::string::npos);
  // The JSON carries the characters as JSON text; only the quote is escaped.
  EXPECT_NE(embedded_json(page).find("\"summary\":\"sum&<>\\\"'\""), std::string::npos);
  // Escaping is for display only: the receipt read back still holds the raw characters.
  EXPECT_EQ(read_back(page), receipt);
}

TEST(HtmlTest, EmptyReceiptHasCountZeroAndAnEmptyList) {
  format::Receipt receipt = make_receipt();
  receipt.events.clear();
  receipt.chain_head = kGenesis;
  const std::string page = render(receipt);
  // The two pieces have to touch, so neither an item nor a placeholder nor white space may stand
  // in the empty list.
  EXPECT_NE(page.find("Recorded events (0" + kPiece21 + kPiece23), std::string::npos);
  EXPECT_NE(page.find("<ol></ol>"), std::string::npos);
}

TEST(HtmlTest, UnsealedReceiptShowsNotSealedAndEmbedsNoProof) {
  const std::string page = render(make_receipt());
  EXPECT_NE(page.find(kPiece15 + "not sealed" + kPiece17), std::string::npos);
  // The member is left out altogether, not written as null.
  EXPECT_EQ(embedded_json(page).find("\"proof\""), std::string::npos);
  EXPECT_NE(page.find(kPiece5 + "INVALID" + kPiece7), std::string::npos);
}

TEST(HtmlTest, RewritesClosingScriptTagsInAnyCaseAndReadsBackTheSameReceipt) {
  format::Receipt receipt = make_receipt();
  // A match needs no ">" after the name: the third tag is followed by a space, and the output
  // value ends right after the "t". "</scrip" and the bare "</" cannot close a script element and
  // are left as they are.
  receipt.events[0].input =
      JsonValue(JsonObject{{"html", "a</script>b</SCRIPT>c</ScRiPt d</scrip e</ f</"}});
  receipt.events[0].output = JsonValue("</script");
  const std::string page = render(receipt);
  const std::string json = embedded_json(page);
  // In JSON "\/" is another way to write "/", so the rewritten text decodes to the same string,
  // while an HTML parser no longer sees an end tag in it. This is why the receipt can be read back
  // unchanged.
  EXPECT_NE(json.find("\"a<\\/script>b<\\/SCRIPT>c<\\/ScRiPt d</scrip e</ f</\""),
            std::string::npos);
  EXPECT_NE(json.find("\"output\":\"<\\/script\""), std::string::npos);
  // The first closing tag after the start marker is the page's own.
  EXPECT_EQ(page.find("</script>", page.find(kPiece23)), page.size() - kPiece25.size());
  EXPECT_EQ(read_back(page), receipt);
}

TEST(HtmlTest, JoinsScopeEntriesWithCommaAndSpace) {
  format::Receipt receipt = make_receipt();
  receipt.subject.scope = {"a", "b"};
  EXPECT_NE(render(receipt).find(kPiece13 + "a, b" + kPiece15), std::string::npos);
  // Without entries the slot is empty: no separator and no substitute text.
  receipt.subject.scope = {};
  EXPECT_NE(render(receipt).find(kPiece13 + kPiece15), std::string::npos);
}

TEST(HtmlTest, PadsSequenceNumbersToTwoDigits) {
  struct Row {
    uint64_t sequence;
    const char* shown;
  };
  // Two digits are a minimum width and not a limit: 9 becomes 09, 10 stays as it is and 100 keeps
  // its third digit.
  const Row rows[] = {{1, "01"}, {9, "09"}, {10, "10"}, {12, "12"}, {100, "100"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    format::Receipt receipt = make_receipt();
    receipt.events[0].sequence = row.sequence;
    EXPECT_NE(render(receipt).find(event_item(row.shown, "tool", "make",
                                              "2024-05-01T10:00:00Z", kHashA)),
              std::string::npos);
  }
}

TEST(HtmlTest, ListsEventsInStoredOrderWithNothingBetween) {
  format::Receipt receipt = make_receipt();
  receipt.events.push_back(make_event(2, "command", "sh"));
  const std::string items =
      event_item("01", "tool", "make", "2024-05-01T10:00:00Z", kHashA) +
      event_item("02", "command", "sh", "2024-05-01T10:00:00Z", kHashA);
  // The list pieces on both sides are part of the search, so a separator, a further item or a
  // swapped order would make it fail.
  EXPECT_NE(render(receipt).find(kPiece21 + items + kPiece23), std::string::npos);
}

TEST(HtmlTest, RendersTheSameReceiptToTheSameBytes) {
  const format::Receipt receipt = make_receipt();
  // Each call verifies and renders anew, so neither step may bring in the current time or anything
  // else that varies. Comparing a page with a fresh rendering of its receipt depends on this.
  EXPECT_EQ(render(receipt), render(receipt));
}

TEST(HtmlTest, SealedReceiptShowsValidAndItsSigningTime) {
  format::Subject subject{"Sealed run", "ci", "ok", {"x"}};
  // The order matters: create, append, then seal. append_event and seal_receipt change the receipt
  // in place, and a valid report needs the hashes and the signature they compute.
  auto created = integrity::create_receipt(subject, {30, true, {}}, test::any_clock());
  ASSERT_TRUE(created.ok());
  format::Receipt receipt = std::move(created).value();
  integrity::NewEvent event;
  event.kind = "tool";
  event.tool = "make";
  ASSERT_TRUE(integrity::append_event(receipt, std::move(event), test::any_clock(), test::no_environment()).ok());
  auto key = integrity::generate_key_file();
  ASSERT_TRUE(key.ok());
  auto sealed = integrity::seal_receipt(receipt, key.value(), test::any_clock());
  ASSERT_TRUE(sealed.ok()) << sealed.error().message;
  const std::string page = render(receipt);
  EXPECT_NE(page.find(kPiece5 + "VALID" + kPiece7), std::string::npos);
  // The proof is read after sealing, since seal_receipt is what fills it in; its return value is
  // used here only to check for success.
  EXPECT_NE(page.find(kPiece15 + receipt.proof->signed_at + kPiece17), std::string::npos);
  EXPECT_EQ(read_back(page), receipt);
}

}  // namespace
}  // namespace vt::render
