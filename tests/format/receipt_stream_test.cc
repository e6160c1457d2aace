#include "format/receipt_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "format/bundle_writer.h"
#include "os/parallel.h"
#include "format/page_script.h"
#include "format/receipt_file.h"
#include "format/record_json.h"
#include "support/temp_dir.h"

namespace vt::format {
namespace {

// Events with and without the optional members, artifacts and odd values.
Receipt sample_receipt() {
  Receipt r;
  r.format = "https://vouchtrail.example/receipt/v1";
  r.receipt_id = "vt_0123456789abcdef0123456789abcdef";
  r.created_at = "2026-01-02T03:04:05Z";
  r.updated_at = "2026-01-02T03:04:06Z";
  r.state = ReceiptState::kSealed;
  r.subject = {"deploy </script> docs", "ci", "ticket 7", {"prod", ""}};
  r.policy = {30, true, {"TOKEN"}};
  for (uint64_t i = 1; i <= 4; ++i) {
    Event e;
    e.sequence = i;
    e.timestamp = "2026-01-02T03:04:06Z";
    e.kind = "command";
    e.tool = "make \"q\"\n";
    if (i != 2) e.command = std::vector<std::string>{"make", "docs\t" + std::to_string(i)};
    e.input = JsonObject{{"n", JsonNumber::from_double(-0.0)}, {"big", JsonNumber::from_unsigned(UINT64_MAX)},
                         {"\xF0\x9F\x98\x80", "emoji key"}, {"\xEF\xBC\xA1", "after it in UTF-16"}};
    e.output = JsonArray{JsonNumber::from_double(1.0), JsonNumber::from_negative(-5), "caf\xC3\xA9\n"};
    if (i != 3) e.exit_code = -static_cast<int32_t>(i);
    if (i == 4) e.artifacts = {{"out.bin", std::string(64, 'a'), 3}, {"b", "", 0}};
    e.previous_hash = std::string(64, '0' + static_cast<char>(i));
    e.hash = std::string(64, 'a' + static_cast<char>(i));
    r.events.push_back(e);
  }
  r.chain_head = r.events.back().hash;
  r.proof = Proof{"Ed25519", "pk=", "2026-01-02T03:04:07Z", std::string(64, 'c'), "sig=="};
  return r;
}

// decode_receipt_streamed's result as decode_receipt gives it: the
// receipt with the events that were handed over, or the message.
std::string outcome(const Result<Receipt>& head, std::vector<Event> events) {
  if (!head.ok()) return head.error().message;
  Receipt whole = head.value();
  if (!whole.events.empty()) return "events were kept";
  whole.events = std::move(events);
  return encode_pretty(whole);
}

std::string streamed(std::string_view text) {
  std::vector<Event> events;
  auto head = decode_receipt_streamed(text, [&](const Event& e) { events.push_back(e); });
  return outcome(head, std::move(events));
}

std::string whole(std::string_view text) {
  auto receipt = decode_receipt(text);
  return receipt.ok() ? encode_pretty(receipt.value()) : receipt.error().message;
}

TEST(ReceiptStreamTest, DecodesAsDecodeReceiptDoes) {
  const Receipt receipt = sample_receipt();
  const std::string stored = encode_pretty(receipt);
  const std::string page = "<html>" + std::string(kScriptOpen) + make_script_safe(encode_single_line(receipt)) +
                           "</script></html>";
  const std::string texts[] = {
      stored,
      encode_single_line(receipt),
      page,
      // Members in another order, an array record, events after the head.
      R"({"chain_head":"h","proof":null,"events":[[1,"t","k","tool",null,{},null,null,[],"p","h"]],)"
      R"("policy":[1,false,[]],"subject":{"summary":"s","actor":"a","authorization":"z","scope":[]},)"
      R"("state":{"open":null},"updated_at":"u","created_at":"c","receipt_id":"r","format":"f"})",
      // Failures before, inside and after the events, and after a good one.
      "",
      "<html></html>",
      stored.substr(0, stored.size() / 2),
      stored + "x",
      R"({"format":"f","events":[{"sequence":1}]})",
      R"({"events":[[1,"t","k","tool",null,{},null,null,[],"p","h"]],"events":[]})",
      R"({"events":[[1,"t","k","tool",null,{},null,null,[],"p","h"], 7]})",
      R"({"events":{}})",
      // A page's JSON is read where it stands, its closing tags escaped:
      // failures are placed as in the restored JSON, on its line.
      "<p>" + std::string(kScriptOpen) + R"({"format":"<\/script<\/script","x":})" + "</script>",
      "<p>" + std::string(kScriptOpen) + R"({"a":"<\/script"} <\/script)" + "</script>",
      "<p>" + std::string(kScriptOpen) + R"({"a":"<\/script<\/scr)" + "</script>",
      "<p>" + std::string(kScriptOpen) + "{\"format\":\"<\\/script\",\n<\\/script\"x\"}</script>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_EQ(streamed(text), whole(text));
  }
}

TEST(ReceiptStreamTest, LoadsAsLoadReceiptDoes) {
  test::TempDir dir;
  const std::string stored = encode_pretty(sample_receipt());
  // Read in more than one step (of 8 MiB), with a two-byte character
  // across the first step's end, and one with a bad byte in the second.
  const size_t step = 8u << 20;
  const size_t at = stored.find("ticket 7");
  std::string filler;
  while (filler.size() < step + 1000) filler += "\xC3\xA9x";
  std::string big = stored;
  big.insert(at, filler);
  while (big[step] != '\xA9') big.insert(at, "x");
  std::string broken = big;
  broken[at + (8u << 20) + 1] = '\xFF';
  test::write_file(dir.file("stored.json"), stored);
  test::write_file(dir.file("big.json"), big);
  test::write_file(dir.file("broken.json"), broken);
  test::write_file(dir.file("bad.json"), "{\"format\": \"\xFF\"}");
  for (const char* name : {"stored.json", "big.json", "broken.json", "bad.json", "missing", "."}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    std::vector<Event> events;
    auto head = load_receipt_streamed(path, [&](const Event& e) { events.push_back(e); });
    auto receipt = load_receipt(path);
    EXPECT_EQ(outcome(head, std::move(events)),
              receipt.ok() ? encode_pretty(receipt.value()) : receipt.error().message);
  }
}

// A receipt cut short while it is read (a copy over it) fails as a read,
// not as whatever the zeros standing in for its end parse to: whether
// whole pages are lost or only the end of the last one.
TEST(ReceiptStreamTest, AFileShortenedWhileReadFailsAsARead) {
  test::TempDir dir;
  const std::string path = dir.file("r.json");
  Receipt receipt = sample_receipt();
  for (Event& event : receipt.events) event.output = std::string(20000, 'o');
  // The file ends in the middle of a page.
  const size_t size = encode_pretty(receipt).size();
  receipt.events[0].output.as_string().append((4096 + 2048 - size % 4096) % 4096, 'o');
  ASSERT_EQ(encode_pretty(receipt).size() % 4096, 2048u);
  for (const size_t cut : {size_t{100}, encode_pretty(receipt).size() - 3}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(write_receipt(path, receipt).ok());
    size_t seen = 0;
    auto loaded = load_receipt_streamed(path, [&](const Event&) {
      if (++seen == 1) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
      }
    });
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "could not read " + path + ": file was shortened while it was read");
  }
}

// The bundle as a BundleStream sends it, started from `start`'s members.
std::string streamed_bundle(const Receipt& receipt, const Receipt& start, bool* same_start) {
  std::string sent;
  int pieces = 0;
  {
    os::ChunkPipe pipe(
        [&](std::string_view piece) {
          sent.append(piece);
          ++pieces;
        },
        2);
    BundleStream bundle(BundleStream::frame_of(start).value().before_events, pipe);
    for (const Event& event : receipt.events) {
      auto input = encode_event_hash_input_with_place(event);
      EXPECT_EQ(input.value().bytes, encode_event_hash_input(event).value());
      bundle.add_event(event, input.value());
    }
    *same_start = bundle.finish(receipt).value();
    pipe.finish();
  }
  EXPECT_EQ(pieces, static_cast<int>(sent.size() / BundleStream::kPieceSize) + 1);
  return sent;
}

TEST(BundleStreamTest, SendsTheBundleEncodeBundleWrites) {
  Receipt large = sample_receipt();
  for (Event& event : large.events) event.output = std::string(700000, 'o');
  Receipt none = sample_receipt();
  none.events.clear();
  for (const Receipt& receipt : {sample_receipt(), large, none}) {
    bool same_start = false;
    EXPECT_EQ(streamed_bundle(receipt, receipt, &same_start), encode_bundle(receipt).value());
    EXPECT_TRUE(same_start);
  }
  // Started from other members before the events: what was sent is not
  // the bundle, and finish says so.
  for (auto change : {+[](Receipt& r) { r.chain_head = "x"; }, +[](Receipt& r) { r.created_at = "y"; }}) {
    Receipt start = sample_receipt();
    change(start);
    bool same_start = true;
    EXPECT_NE(streamed_bundle(sample_receipt(), start, &same_start), encode_bundle(sample_receipt()).value());
    EXPECT_FALSE(same_start);
  }
}

// The stored forms keep the chain head and proof after the events; the
// start of the events sees them already, taken from near the end.
TEST(ReceiptStreamTest, EventsStartSeesTheMembersThatFollowThem) {
  const Receipt receipt = sample_receipt();
  const std::string page = "<html>" + std::string(kScriptOpen) + make_script_safe(encode_single_line(receipt)) +
                           "</script></html>";
  for (const std::string& text : {encode_pretty(receipt), encode_single_line(receipt), page}) {
    std::optional<Receipt> seen;
    auto head = decode_receipt_streamed(
        text, [](const Event&) {}, [&](const Receipt& so_far) { seen = so_far; });
    ASSERT_TRUE(head.ok());
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->chain_head, receipt.chain_head);
    EXPECT_EQ(seen->proof, receipt.proof);
    EXPECT_EQ(seen->created_at, receipt.created_at);
  }
}

// A chain head and proof read before the events are what the start sees,
// not lookalikes in the last event's output near the end.
TEST(ReceiptStreamTest, EventsStartKeepsTheMembersReadBeforeTheEvents) {
  Receipt receipt = sample_receipt();
  receipt.events.back().output = JsonObject{
      {"chain_head", std::string(64, 'f')},
      {"proof", JsonObject{{"algorithm", "Ed25519"},
                           {"bundle_sha256", std::string(64, 'd')},
                           {"public_key", "other="},
                           {"signature", "other=="},
                           {"signed_at", "1999-01-01T00:00:00Z"}}}};
  const std::string line = encode_single_line(receipt);
  const size_t tail = line.find(",\"chain_head\":");
  // The chain head and proof moved in front of everything else.
  const std::string reordered =
      "{" + line.substr(tail + 1, line.size() - tail - 2) + "," + line.substr(1, tail - 1) + "}";
  std::optional<Receipt> seen;
  auto head = decode_receipt_streamed(
      reordered, [](const Event&) {}, [&](const Receipt& so_far) { seen = so_far; });
  ASSERT_TRUE(head.ok()) << head.error().message;
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->chain_head, receipt.chain_head);
  EXPECT_EQ(seen->proof, receipt.proof);
}

}  // namespace
}  // namespace vt::format
