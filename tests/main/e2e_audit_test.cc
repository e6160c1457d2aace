// The auditor's side: verify of many files in one call, and show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/json_reader.h"
#include "format/receipt_file.h"
#include "format/record_json.h"
#include "integrity/base64.h"
#include "integrity/ed25519.h"
#include "integrity/lifecycle.h"
#include "main/e2e_util.h"
#include "support/fakes.h"

namespace vt {
namespace {

using format::JsonObject;
using format::JsonValue;
using test::RunOptions;
using test::RunResult;
using test::TempDir;

RunResult vt_in(const TempDir& dir, const std::vector<std::string>& args) { return test::run_vouchtrail_in(dir, args); }

// A key whose seed is fixed, so that what it signs is the same every time.
format::KeyFile fixed_key() {
  // An Ed25519 seed is exactly 32 bytes, and the public key is derived from it.
  const std::string seed(32, '\x07');
  auto public_key = integrity::ed25519_public_from_seed(seed);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so can't be used
  // in a function that returns one.
  EXPECT_TRUE(public_key.ok());
  return {"Ed25519", integrity::base64_encode(seed), integrity::base64_encode(public_key.value())};
}

// A sealed receipt with fixed ids and times: a declared event and a command.
format::Receipt fixed_receipt() {
  // Every time in the receipt comes from this clock, which is why created, updated, signed and
  // both events read 2026-01-02T03:04:05Z in the expected output of show.
  test::FixedClock clock;
  auto receipt = integrity::create_receipt({"Publish docs", "ci@build-host", "change 7", {"repo:docs", "env:prod"}},
                                           {30, true, {}}, clock);
  EXPECT_TRUE(receipt.ok());
  format::Receipt r = std::move(receipt).value();
  // Replaced before events are appended and the receipt is sealed, so that everything computed
  // from the receipt sees the fixed id.
  r.receipt_id = "vt_00112233445566778899aabbccddeeff";
  // The two nullopt values are the command and the exit code; show prints no row for either in
  // this event.
  integrity::NewEvent declared{"approval", "gate", std::nullopt,
                               JsonObject{{"ticket", "CHG-7"}, {"level", format::JsonNumber::from_unsigned(2)}},
                               JsonObject{{"approved", true}}, std::nullopt, {}, {}};
  EXPECT_TRUE(integrity::append_event(r, declared, clock, test::no_environment()).ok());
  // The shape show knows for a command: it turns these members into the stdout, stderr and
  // duration rows, while a null spawn_error gets none.
  JsonObject output{{"stdout", JsonObject{{"text", "built\nall\n"}, {"truncated", false}}},
                    {"stderr", JsonObject{{"text", ""}, {"truncated", false}}},
                    {"duration_ms", format::JsonNumber::from_unsigned(184)},
                    {"spawn_error", nullptr}};
  // "site build" and "it's" are there for the shell quoting that show applies. The digest is 64
  // characters, the length of a SHA-256 in hex, so that its shortening can be seen.
  integrity::NewEvent command{"command",
                              "make",
                              std::vector<std::string>{"make", "-C", "docs", "site build", "it's"},
                              JsonObject{{"cwd", "/work/repo"}},
                              output,
                              0,
                              {{"site.tar", std::string(64, 'a'), 10240}},
                              {}};
  EXPECT_TRUE(integrity::append_event(r, command, clock, test::no_environment()).ok());
  // Sealing comes last. Tests that change the returned receipt afterwards do so to make it
  // invalid.
  EXPECT_TRUE(integrity::seal_receipt(r, fixed_key(), clock).ok());
  return r;
}

// Writes `receipt` to `name` in `dir`.
void store(const TempDir& dir, const std::string& name, const format::Receipt& receipt) {
  // The assertion leaves only this function, so the calling test goes on after a failed write. The
  // receipt is written as it stands, and the tests use that to store edited ones.
  ASSERT_TRUE(format::write_receipt(dir.file(name), receipt).ok());
}

TEST(VerifyManyTest, ReportsEachFileInOrderThenTheCounts) {
  TempDir dir;
  format::Receipt good = fixed_receipt();
  store(dir, "good.json", good);
  format::Receipt edited = good;
  // Edited without sealing again. The events are untouched, so the chain still holds and the
  // digest of the signed contents is what fails.
  edited.subject.summary = "Publish other docs";
  store(dir, "edited.json", edited);
  test::write_file(dir.file("notes.txt"), "not a receipt");
  // good.json appears twice on purpose: each argument gets its own report and its own count.
  const std::vector<std::string> files = {"good.json", "missing.json", "edited.json", "notes.txt", "good.json"};

  std::vector<std::string> args{"verify"};
  args.insert(args.end(), files.begin(), files.end());
  RunResult text = vt_in(dir, args);
  // There is an invalid file among these as well, but unreadable ones take precedence, so the
  // status is 1 and not 3.
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "");
  const std::string valid = "VALID  " + good.receipt_id +
                            "\n       2 events \u00b7 chain and Ed25519 signature verified offline\n";
  // Read errors appear in place among the verdicts, with nothing on standard error. The notice is
  // printed once, before the counts, not after each valid receipt. In notes.txt the "n" could
  // begin null, and the "o" after it breaks that at column 2.
  EXPECT_EQ(text.out,
            "good.json\n" + valid +
                "missing.json\nERROR  could not read missing.json: " + test::kMissingFile + "\n" +
                "edited.json\nINVALID " + good.receipt_id + "\n        bundle digest does not match signed contents\n" +
                "notes.txt\nERROR  invalid receipt JSON: expected ident at line 1 column 2\n" +
                "good.json\n" + valid +
                "NOTICE Signatures prove bundle integrity, not identity, intent, or correctness.\n"
                "2 valid, 1 invalid, 2 unreadable\n");

  args.insert(args.begin() + 1, "--json");
  RunResult json = vt_in(dir, args);
  EXPECT_EQ(json.status, 1);
  std::vector<std::string> lines;
  // Cuts the output at each newline. The one that ends the last line brings `at` to the size of
  // the text, so the loop stops without adding an empty entry.
  for (size_t at = 0; at < json.out.size();) {
    const size_t end = json.out.find('\n', at);
    lines.push_back(json.out.substr(at, end - at));
    at = end + 1;
  }
  // One line per file and nothing else: the notice and the counts have no place in the JSON form.
  // Fatal, because the loop below indexes lines by file.
  ASSERT_EQ(lines.size(), files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    EXPECT_TRUE(lines[k].starts_with("{\"file\":\"" + files[k] + "\","));
    auto parsed = format::parse_json_value(lines[k], 8);
    ASSERT_TRUE(parsed.ok()) << lines[k];
    const JsonObject& object = parsed.value().as_object();
    // An unreadable file gives an object with "error", so "valid" is looked up only for the two
    // receipts that parse.
    const bool readable = files[k] != "missing.json" && files[k] != "notes.txt";
    EXPECT_EQ(object.count("error"), readable ? 0u : 1u);
    if (readable) {
      EXPECT_EQ(object.at("valid").as_bool(), files[k] == "good.json");
    }
  }
  // Only invalid ones: 3; all valid: 0.
  EXPECT_EQ(vt_in(dir, {"verify", "good.json", "edited.json"}).status, 3);
  RunResult all_valid = vt_in(dir, {"verify", "good.json", "good.json"});
  EXPECT_EQ(all_valid.status, 0);
  EXPECT_TRUE(all_valid.out.ends_with("2 valid, 0 invalid, 0 unreadable\n"));
}

TEST(ShowTest, PrintsTheVerdictHeaderAndEveryEvent) {
  TempDir dir;
  store(dir, "r.json", fixed_receipt());
  RunResult shown = vt_in(dir, {"show", "r.json"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  const std::string header =
      "VALID  vt_00112233445566778899aabbccddeeff\n"
      "       2 events \u00b7 chain and Ed25519 signature verified offline\n"
      "\n"
      "summary        Publish docs\n"
      "actor          ci@build-host (declared)\n"
      "authorization  change 7\n"
      "scope          repo:docs, env:prod\n"
      "state          sealed\n"
      "created        2026-01-02T03:04:05Z\n"
      "updated        2026-01-02T03:04:05Z\n"
      "signed         2026-01-02T03:04:05Z\n"
      "retention      30 days\n"
      "events         2\n";
  // The members come out sorted by key: "level" stands before "ticket" although the event was
  // built the other way round.
  const std::string first =
      "\n"
      "Event 1 \u00b7 2026-01-02T03:04:05Z\n"
      "  kind       approval\n"
      "  tool       gate\n"
      "  input      {\n"
      "               \"level\": 2,\n"
      "               \"ticket\": \"CHG-7\"\n"
      "             }\n"
      "  output     {\n"
      "               \"approved\": true\n"
      "             }\n";
  // The single quote in it's is written by closing the quoted text, adding an escaped quote and
  // opening it again. The digest is cut to 12 of its 64 characters. The final newline of
  // "built\nall\n" adds no third row, and an empty stream is shown as "(empty)".
  const std::string second =
      "\n"
      "Event 2 \u00b7 2026-01-02T03:04:05Z\n"
      "  kind       command\n"
      "  tool       make\n"
      "  command    make -C docs 'site build' 'it'\\''s'\n"
      "  exit code  0\n"
      "  duration   184 ms\n"
      "  artifact   site.tar \u00b7 10240 bytes \u00b7 sha256 aaaaaaaaaaaa\n"
      "  cwd        /work/repo\n"
      "  stdout     built\n"
      "             all\n"
      "  stderr     (empty)\n";
  EXPECT_EQ(shown.out, header + first + second);

  // Pages show the same; --events picks events, the header stays.
  ASSERT_EQ(vt_in(dir, {"render", "--receipt", "r.json", "--html", "r.html"}).status, 0);
  EXPECT_EQ(vt_in(dir, {"show", "r.html"}).out, header + first + second);
  EXPECT_EQ(vt_in(dir, {"show", "--events", "2", "r.json"}).out, header + second);
  EXPECT_EQ(vt_in(dir, {"show", "--events", "..1", "r.json"}).out, header + first);
  EXPECT_EQ(vt_in(dir, {"show", "--events=2..", "r.json"}).out, header + second);
  // A range past the last event is not an error: it picks nothing, and the header still gives the
  // full count of 2.
  EXPECT_EQ(vt_in(dir, {"show", "--events", "3..9", "r.json"}).out, header);
  // Events are numbered from 1, so 0 is refused, as are a reversed range, a non-number, three dots
  // and an empty value. The "=" form below keeps the empty value attached to its option.
  for (const std::string range : {"0", "2..1", "a..", "1...2", ""}) {
    SCOPED_TRACE(range);
    EXPECT_EQ(vt_in(dir, {"show", "--events=" + range, "r.json"}).status, 2);
  }
}

TEST(ShowTest, CutsLongTextKeepsTheTerminalSafeAndShowsInvalidReceipts) {
  TempDir dir;
  format::Receipt receipt = fixed_receipt();
  // Edited after sealing: shown all the same, under its INVALID line.
  std::string long_text;
  for (int k = 1; k <= 25; ++k) long_text += "line " + std::to_string(k) + "\n";
  JsonObject& output = receipt.events[1].output.as_object();
  // The truncated flag says that the recorder had already cut the text; it yields the "cut at
  // 65536 bytes" row, apart from the shortening that show does itself.
  output["stdout"] = JsonObject{{"text", long_text}, {"truncated", true}};
  output["stderr"] = JsonObject{{"text", std::string(3000, 'x')}, {"truncated", false}};
  receipt.events[0].tool = "gate\x1b[2J";
  store(dir, "r.json", receipt);

  RunResult shown = vt_in(dir, {"show", "r.json"});
  EXPECT_EQ(shown.status, 3);
  // Both events were altered, but the verdict names the first that fails, counted from 1:
  // events[0] is event 1. A blank line and the usual header follow, even for an invalid receipt.
  EXPECT_TRUE(shown.out.starts_with("INVALID vt_00112233445566778899aabbccddeeff\n        event 1 hash does not "
                                    "match its contents\n\nsummary "))
      << shown.out;
  EXPECT_NE(shown.out.find("  tool       gate\\u001b[2J\n"), std::string::npos);
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  std::string stdout_rows = "  stdout     line 1\n";
  for (int k = 2; k <= 10; ++k) stdout_rows += "             line " + std::to_string(k) + "\n";
  stdout_rows += "             (15 more lines, 120 more characters)\n"
                 "             (cut at 65536 bytes when it was recorded)\n";
  EXPECT_NE(shown.out.find(stdout_rows), std::string::npos) << shown.out;
  // Here the limit of 2000 characters applies before the one on lines. The remaining 1000 belong
  // to the same line, yet count as one more line.
  EXPECT_NE(shown.out.find("  stderr     " + std::string(2000, 'x') +
                           "\n             (1 more line, 1000 more characters)\n"),
            std::string::npos);

  // A receipt from a pipe is shown as from its file.
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  RunResult piped =
      test::run_program("/bin/sh", {"-c", "cat r.json | \"$0\" show /dev/stdin", VT_BINARY}, in_dir);
  EXPECT_EQ(piped.status, 3);
  EXPECT_EQ(piped.out, shown.out);

  // Not a receipt: one error line, status 1.
  test::expect_failure(vt_in(dir, {"show", "missing.json"}),
                       std::string("could not read missing.json: ") + test::kMissingFile);
}

TEST(ShowTest, ShowsTheReceiptAnAttestationCarries) {
  TempDir dir;
  store(dir, "r.json", fixed_receipt());
  // Stored beside the receipt as r.json.key, where attest finds it without a --key option. It has
  // to be the key that sealed the receipt, since attest refuses another.
  test::write_file(dir.file("r.json.key"), format::encode_pretty(fixed_key()));
  ASSERT_EQ(vt_in(dir, {"attest", "--receipt", "r.json", "--intoto", "r.intoto.jsonl", "--sigstore-bundle",
                        "r.sigstore.json"})
                .status,
            0);
  // The output for the plain receipt is the reference; showing an envelope or a bundle must not
  // add or drop anything.
  const std::string receipt = vt_in(dir, {"show", "r.json"}).out;
  for (const std::string file : {"r.intoto.jsonl", "r.sigstore.json"}) {
    SCOPED_TRACE(file);
    RunResult shown = vt_in(dir, {"show", file});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, receipt);
  }
  // And verify takes them among other files.
  RunResult many = vt_in(dir, {"verify", "r.json", "r.intoto.jsonl", "r.sigstore.json"});
  EXPECT_EQ(many.status, 0);
  EXPECT_TRUE(many.out.ends_with("3 valid, 0 invalid, 0 unreadable\n")) << many.out;
}

}  // namespace
}  // namespace vt
