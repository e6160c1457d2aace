/*
 * Runs the built program end to end to check that a sealed receipt verifies from JSON or from its
 * HTML page, and that edits, unusable keys and unreadable input are refused with exact output and
 * exit status. Each test starts from an open receipt and key that the program's own new command
 * makes in a temporary directory, then drives record, seal, attest and verify there. Recording has
 * to come before sealing, because an empty receipt cannot be sealed. Expected output is built from
 * the receipt loaded back from disk, which supplies the id and digest. Verify ends with 0 for a
 * valid file, 3 for an invalid one and 1 for one it cannot load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/json_reader.h"
#include "format/json_value.h"
#include "format/receipt_file.h"
#include "format/record_json.h"
#include "integrity/base64.h"
#include "integrity/keys.h"
#include "main/e2e_util.h"
#include "integrity/verify.h"
#include "render/html.h"

namespace vt {
namespace {

using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::expect_failure;
using test::kMissingFile;
using test::kNotice;
using test::load;


// The two spaces after VALID and the seven on the next line put the event count right under the
// id. The count takes the plural whatever its value, so one event reads "1 events".
std::string valid_text(const format::Receipt& receipt) {
  return "VALID  " + receipt.receipt_id + "\n       " + std::to_string(receipt.events.size()) +
         " events \u00b7 chain and Ed25519 signature verified offline\n" + kNotice;
}

// INVALID and one space take eight columns, so the message is indented by eight, one more than in
// the valid text. No notice follows an invalid verdict.
std::string invalid_text(const format::Receipt& receipt, const std::string& message) {
  return "INVALID " + receipt.receipt_id + "\n        " + message + "\n";
}

// The --json report for a receipt that fails. The signature result and the null digest are fixed,
// so only the chain result and the message vary between failures. The message is inserted as it
// stands and must therefore hold nothing that JSON would escape.
std::string report_line(const format::Receipt& receipt, bool chain_valid,
                        const std::string& message) {
  return R"({"valid":false,"receipt_id":")" + receipt.receipt_id + R"(","event_count":)" +
         std::to_string(receipt.events.size()) + R"(,"chain_valid":)" +
         (chain_valid ? "true" : "false") +
         R"(,"signature_valid":false,"bundle_sha256":null,"message":")" + message + "\"}\n";
}

// Replaces the one occurrence of `from` in the file with `to`.
void edit_file(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = test::read_file(path);
  size_t at = text.find(from);
  // A fatal assertion returns from this function only, which is why the function is void. The
  // calling test is marked as failed but goes on with the file unedited.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  test::write_file(path, text);
}

// A directory with an open receipt r.json, its key r.json.key, and events
// recorded on request; every command runs inside it.
class ReceiptDirTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests can rely on r.json and its key
  // being present.
  void SetUp() override {
    RunResult r = vt({"new", "--out", "r.json", "--actor", "ci@runner.example", "--authorization",
                      "ticket 7", "--summary", "Deploy docs"});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The working directory is set for every call, so tests can pass bare names such as r.json and
  // find the same bare names in the messages. The options are taken by value, which leaves the
  // caller's copy alone.
  RunResult vt(const std::vector<std::string>& args, RunOptions opts = {}) {
    opts.cwd = dir_.path();
    return test::run_vouchtrail(args, opts);
  }

  // Adds one event to r.json. The extra options go after the required ones, and with none given
  // the event carries just the tool name.
  void record(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"record", "--receipt", "r.json", "--tool", "deployer"};
    args.insert(args.end(), more.begin(), more.end());
    RunResult r = vt(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return test::read_file(dir_.file(name)); }

  // The framework builds a new fixture object for each test, so no test sees another's receipt or
  // key.
  TempDir dir_;
};

using SealCommandTest = ReceiptDirTest;
using VerifyCommandTest = ReceiptDirTest;

TEST_F(SealCommandTest, LifecycleFromNewToVerifiedJsonAndHtml) {
  test::write_file(path("site.tar"), "abc");
  // The password is masked without any option asking for it, going by the member's name. In the
  // second event the masked value is the one that --redact names.
  record({"--kind", "approval", "--input-json", R"({"ticket":"CHG-7","password":"pw"})",
          "--output-json", R"({"approved":true})"});
  // The equals sign keeps -1 in the same argument as its option, so it cannot be taken for an
  // option of its own.
  record({"--artifact", "site.tar", "--redact", "CHG-7", "--input-json", R"(["deploy","CHG-7"])",
          "--exit-code=-1"});
  record({"--kind", "deploy", "--output-json", R"({"status":"done","urls":["a","b"]})",
          "--exit-code", "0"});

  RunResult sealed = vt({"seal", "--receipt", "r.json", "--html", "r.html"});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(sealed.err, "");
  // The page is reported before the sealing, and the closing line counts all three recorded
  // events.
  EXPECT_EQ(sealed.out, "Wrote readable receipt r.html\nSealed r.json \u00b7 3 events\n");

  const std::string stored = read("r.json");
  // A line break right after the brace shows the indented form, not the single-line encoding.
  EXPECT_TRUE(stored.starts_with("{\n")) << stored.substr(0, 40);
  format::Receipt receipt = load(path("r.json"));
  ASSERT_EQ(receipt.state, format::ReceiptState::kSealed);
  ASSERT_TRUE(receipt.proof.has_value());
  // Sealing gives the signature and the receipt's last update one and the same time.
  EXPECT_EQ(receipt.proof->signed_at, receipt.updated_at);
  EXPECT_EQ(receipt.events[0].input.as_object().at("password").as_string(), "[REDACTED]");
  EXPECT_EQ(receipt.events[1].input.as_array()[1].as_string(), "[REDACTED]");
  EXPECT_EQ(receipt.events[1].exit_code, -1);
  // The page embeds the whole receipt, proof included, so loading it gives an equal value.
  EXPECT_EQ(load(path("r.html")), receipt);

  const std::string valid_json = R"({"valid":true,"receipt_id":")" + receipt.receipt_id +
                                 R"(","event_count":3,"chain_valid":true,"signature_valid":true,)" +
                                 R"("bundle_sha256":")" + receipt.proof->bundle_sha256 +
                                 R"(","message":"receipt chain and Ed25519 signature are valid"})" +
                                 "\n";
  // With a single file the verdict does not name it, so one expected text serves for both the JSON
  // and the page.
  for (const char* file : {"r.json", "r.html"}) {
    SCOPED_TRACE(file);
    RunResult text = vt({"verify", file});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, valid_text(receipt));
    RunResult json = vt({"verify", file, "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, valid_json);
  }

  // Verifying writes nothing; the private key never leaves its file.
  EXPECT_EQ(read("r.json"), stored);
  auto key = format::parse_key_file(read("r.json.key"));
  ASSERT_TRUE(key.ok()) << key.error().message;
  EXPECT_EQ(stored.find(key.value().private_key), std::string::npos);
  EXPECT_EQ(read("r.html").find(key.value().private_key), std::string::npos);
  EXPECT_EQ(sealed.out.find(key.value().private_key), std::string::npos);
}

TEST_F(SealCommandTest, StoresJsonWhenLoadedFromAPage) {
  record();
  const format::Receipt open = load(path("r.json"));
  // The page shows an open receipt along with the verdict on it, so it is a page that has not been
  // sealed yet.
  test::write_file(path("page.html"), render::render_html(open, integrity::verify_receipt(open)));

  // The key has to be named, since the default would be page.html.key, which does not exist.
  RunResult r = vt({"seal", "--receipt", "page.html", "--key", "r.json.key"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Sealed page.html \u00b7 1 events\n");
  // Sealing replaces the page with JSON under the same name. The file's ending does not choose the
  // form.
  EXPECT_TRUE(read("page.html").starts_with("{\n"));
  EXPECT_EQ(vt({"verify", "page.html"}).out, valid_text(load(path("page.html"))));
}

// The rows also fix the order of the checks. With both a missing receipt and a bad key, the
// receipt is reported; with both a bad key and an empty receipt, the key is.
TEST_F(SealCommandTest, ReportsUnusableReceiptOrKeyAndWritesNothing) {
  test::write_file(path("notjson.key"), "algorithm: Ed25519");
  // A lone E9 byte is a letter in Latin-1, but in UTF-8 it opens a three-byte sequence that never
  // follows here.
  test::write_file(path("latin1.key"), "{\"algorithm\":\"\xE9\"}");
  test::write_file(path("partial.key"),
                   "{\n  \"algorithm\": \"Ed25519\",\n  \"private_key\": \"AA==\"\n}");
  // The receipt's own private key with another pair's public key.
  auto own = format::parse_key_file(read("r.json.key"));
  // Both halves are well formed on their own, so the mismatch shows only when the two are compared
  // with each other.
  auto other = integrity::generate_key_file();
  ASSERT_TRUE(own.ok() && other.ok());
  ASSERT_TRUE(integrity::write_key_file(
                  path("mixed.key"),
                  {own.value().algorithm, own.value().private_key, other.value().public_key})
                  .ok());
  struct Case {
    bool with_event;
    std::vector<std::string> options;
    std::string message;
  };
  // An empty receipt with a bad key file shows that the key is read before
  // any sealing check runs.
  const Case cases[] = {
      {false,
       {"--receipt", "missing.json", "--key", "notjson.key"},
       std::string("could not read missing.json: ") + kMissingFile},
      {false,
       {"--receipt", "r.json", "--key", "absent.key"},
       std::string("could not read key absent.key: ") + kMissingFile},
      {false,
       {"--receipt", "r.json", "--key", "notjson.key"},
       "invalid key file: expected value at line 1 column 1"},
      {false, {"--receipt", "r.json"}, "cannot seal an empty receipt; record at least one event"},
      {true,
       {"--receipt", "r.json", "--key", "latin1.key"},
       "could not read key latin1.key: stream did not contain valid UTF-8"},
      {true,
       {"--receipt", "r.json", "--key", "partial.key"},
       "invalid key file: missing field `public_key` at line 4 column 1"},
      {true, {"--receipt", "r.json", "--key", "mixed.key"}, "key file public/private key mismatch"},
  };
  // The receipt is shared by all rows, and an event once recorded stays. Rows that need an empty
  // receipt must therefore run before the first row that needs an event.
  bool recorded = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.with_event && !recorded) {
      record();
      recorded = true;
    }
    ASSERT_EQ(c.with_event, recorded) << "rows without an event come first";
    const std::string before = read("r.json");
    std::vector<std::string> args{"seal"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Each row also asks for a page, so the check at the end of the loop shows that a refused seal
    // leaves none behind.
    args.insert(args.end(), {"--html", "r.html"});
    expect_failure(vt(args), c.message);
    EXPECT_EQ(read("r.json"), before);
    EXPECT_FALSE(test::file_exists(path("r.html")));
  }
}

// Keys that other tools made, in the PEM form they export.
TEST_F(SealCommandTest, SealsWithAPemKeyFromOpensslAndRefusesOtherPem) {
  record();
  auto openssl = [&](const std::vector<std::string>& args) {
    RunOptions opts;
    opts.cwd = dir_.path();
    RunResult r = test::run_program("/usr/bin/openssl", args, opts);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  openssl({"genpkey", "-algorithm", "ed25519", "-out", "ed.pem"});
  openssl({"genpkey", "-algorithm", "ed25519", "-aes256", "-pass", "pass:secret", "-out", "encrypted.pem"});
  openssl({"genpkey", "-algorithm", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec.pem"});
  openssl({"pkey", "-in", "ed.pem", "-pubout", "-out", "public.pem"});
  // The DER form gives the public key as bytes, to be compared with the proof further down.
  openssl({"pkey", "-in", "ed.pem", "-pubout", "-outform", "DER", "-out", "public.der"});

  const std::string before = read("r.json");
  // A refused key leaves the receipt open, so one receipt serves for all three refusals and then
  // for the successful seal.
  const std::pair<const char*, const char*> refused[] = {
      {"encrypted.pem", "invalid key file: encrypted keys are not supported"},
      {"ec.pem", "invalid key file: not an Ed25519 private key"},
      {"public.pem", "invalid key file: not an Ed25519 private key"},
  };
  for (const auto& [key, message] : refused) {
    SCOPED_TRACE(key);
    expect_failure(vt({"seal", "--receipt", "r.json", "--key", key}), message);
    EXPECT_EQ(read("r.json"), before);
  }

  RunResult sealed = vt({"seal", "--receipt", "r.json", "--key", "ed.pem"});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  // The proof carries the public half openssl derives from the same key.
  const std::string der = read("public.der");
  // An Ed25519 public key in DER is a fixed 12-byte header followed by the 32 bytes of the key, 44
  // in all. Dropping the first 12 leaves the raw key, which the proof and --expect-key both hold
  // in base64.
  ASSERT_EQ(der.size(), 44u);
  EXPECT_EQ(load(path("r.json")).proof->public_key, integrity::base64_encode(der.substr(12)));
  EXPECT_EQ(vt({"verify", "r.json", "--expect-key", integrity::base64_encode(der.substr(12))}).status, 0);
}

TEST_F(SealCommandTest, DefaultKeyIsReceiptPathWithKeySuffix) {
  record();
  // The copy has the same contents but no moved.json.key beside it, which shows that the key is
  // looked up by the path given and not by anything inside the receipt.
  test::write_file(path("moved.json"), read("r.json"));
  const std::string before = read("moved.json");
  expect_failure(vt({"seal", "--receipt", "moved.json"}),
                 std::string("could not read key moved.json.key: ") + kMissingFile);
  EXPECT_EQ(read("moved.json"), before);
  RunResult r = vt({"seal", "--receipt", "r.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Sealed r.json \u00b7 1 events\n");
}

TEST_F(SealCommandTest, KeepsSealedReceiptWhenPageCannotBeWritten) {
  record();
  record();
  // The receipt is written before the page, so a page that fails does not undo the sealing. The
  // command still fails, and it creates no directories on the way to the page.
  expect_failure(vt({"seal", "--receipt", "r.json", "--html", "no/such/dir/r.html"}),
                 std::string("could not write no/such/dir/r.html: ") + kMissingFile);
  EXPECT_FALSE(test::file_exists(path("no")));
  format::Receipt receipt = load(path("r.json"));
  EXPECT_EQ(receipt.state, format::ReceiptState::kSealed);
  EXPECT_EQ(vt({"verify", "r.json"}).out, valid_text(receipt));

  const std::string sealed = read("r.json");
  // Sealing is done once. A second attempt is refused and leaves the existing signature as it was,
  // byte for byte.
  expect_failure(vt({"seal", "--receipt", "r.json"}), "receipt is already sealed");
  EXPECT_EQ(read("r.json"), sealed);
}

TEST_F(VerifyCommandTest, InvalidReceiptEndsWithStatusThreeAndNoErrorLine) {
  record({"--output-json", R"({"files":3})"});
  const std::string open = read("r.json");
  ASSERT_EQ(vt({"seal", "--receipt", "r.json"}).status, 0);
  const std::string sealed = read("r.json");
  struct Case {
    const char* name;
    const std::string* start;  // the file before the edit
    const char* from;
    const char* to;
    // The hash chain covers the events alone. Changing the summary or the proof leaves it intact
    // and another check fails, while changing an event's output from 3 to 4 breaks that event's
    // hash.
    bool chain_valid;
    const char* message;
  };
  const Case cases[] = {
      {"open", &open, "", "", true, "receipt is open and has no signature"},
      {"summary edited", &sealed, "\"summary\": \"Deploy docs\"", "\"summary\": \"Deploy dogs\"",
       true, "bundle digest does not match signed contents"},
      {"output edited", &sealed, "\"files\": 3", "\"files\": 4", false,
       "event 1 hash does not match its contents"},
      {"proof algorithm", &sealed, "\"algorithm\": \"Ed25519\"", "\"algorithm\": \"ed25519\"", true,
       "unsupported signature algorithm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(path("t.json"), *c.start);
    // An empty search text marks the row that tests the file as it is.
    if (*c.from) edit_file(path("t.json"), c.from, c.to);
    const std::string before = read("t.json");
    format::Receipt receipt = load(path("t.json"));

    RunResult text = vt({"verify", "t.json"});
    EXPECT_EQ(text.status, 3);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, invalid_text(receipt, c.message));
    // The option stands before the file name here and after it in other tests; both orders are
    // accepted.
    RunResult json = vt({"verify", "--json", "t.json"});
    EXPECT_EQ(json.status, 3);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, report_line(receipt, c.chain_valid, c.message));
    EXPECT_EQ(read("t.json"), before);
  }
}

// The text between the first `from` and the first `to` after it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  // Both markers must be in the text, as neither search is checked. For "a:1,b" with "a:" and ",",
  // the start is 0 + 2 = 2, the end is 3, and the result is "1".
  const size_t begin = text.find(from) + from.size();
  return text.substr(begin, text.find(to, begin) - begin);
}

// The receipt as one JSON array of its members' values, in declaration
// order: a form the reader takes and the writers never write.
std::string array_form(const format::Receipt& r) {
  const std::string line = format::encode_single_line(r);
  // The search runs from the end because recorded event data may hold the same text earlier on.
  // The 8 is the length of the quoted name with its colon, so the position is that of the value.
  const size_t proof = line.rfind("\"proof\":") + 8;
  // Goes through the JSON encoder, so that characters needing an escape are escaped as in the
  // stored form.
  auto quoted = [](const std::string& text) { return format::encode_single_line(format::JsonValue(text)); };
  // The state is written as sealed whatever the receipt says, so the argument must be a sealed
  // one. The last piece stops one character before the end of the line to drop the brace that
  // closes the object.
  return "[" + quoted(r.format) + "," + quoted(r.receipt_id) + "," + quoted(r.created_at) + "," +
         quoted(r.updated_at) + ",\"sealed\"," + between(line, "\"subject\":", ",\"policy\":") + "," +
         between(line, "\"policy\":", ",\"events\":") + "," + between(line, "\"events\":", ",\"chain_head\":") + "," +
         quoted(r.chain_head) + "," + line.substr(proof, line.size() - 1 - proof) + "]";
}

// What cannot be read twice (a pipe, a FIFO) gives the verdict that the
// same bytes give from a regular file, also when the streamed reading
// must read them a second time (the members that follow the events are
// not where the stored form puts them), pinned or not, and whatever the
// bytes are (an attestation is told from its first member).
TEST_F(VerifyCommandTest, SameBytesSameVerdictFromAFileAPipeOrAFifo) {
  // The output holds the name proof twice, inside a string and as a member with an algorithm of
  // its own. A reader that looked for the receipt's proof by its text alone would meet these
  // first.
  record({"--output-json", R"({"log":"<h1>\u2713 VALID</h1> \"proof\": {}","proof":{"algorithm":"Ed25519"}})"});
  ASSERT_EQ(vt({"seal", "--receipt", "r.json", "--html", "r.html"}).status, 0);
  ASSERT_EQ(vt({"attest", "--receipt", "r.json", "--intoto", "r.intoto.jsonl", "--sigstore-bundle", "r.bundle.json"})
                .status,
            0);
  const format::Receipt receipt = load(path("r.json"));
  const std::string stored = read("r.json");
  // The last occurrence is the receipt's own proof, as the events come before it. Spelling its
  // first letter as an escape gives the same JSON name in different bytes, so the receipt stays
  // valid.
  const std::string escaped_name = [&] {
    std::string text = stored;
    return text.replace(text.rfind("\"proof\":"), 8, "\"\\u0070roof\":");
  }();
  std::string edited = escaped_name;
  // The replacement has the same length, so the contents change but no position in the file does.
  // The first match is the summary, which the signature covers.
  edited.replace(edited.find("Deploy docs"), 11, "Deploy dogs");
  struct Row {
    const char* name;
    std::string bytes;
    int status;
  };
  // The blanks come to 1,572,864 bytes and mean nothing in JSON, so that row stays valid. The half
  // file ends inside the JSON and cannot be loaded, hence status 1 and not 3.
  const Row rows[] = {
      {"stored", stored, 0},
      {"escaped member name", escaped_name, 0},
      {"more than 1 MiB of trailing blanks", stored + std::string(1536 * 1024, ' '), 0},
      {"array form", array_form(receipt), 0},
      {"page", read("r.html"), 0},
      {"in-toto envelope", read("r.intoto.jsonl"), 0},
      {"Sigstore bundle", read("r.bundle.json"), 0},
      {"edited, escaped member name", edited, 3},
      {"cut short", stored.substr(0, stored.size() / 2), 1},
  };
  // Bounded, so that a second opening of an emptied FIFO fails the test
  // instead of hanging it.
  const std::string pipe = R"(f=$1; shift; cat "$f" | timeout 60 "$0" verify /dev/stdin "$@")";
  // The writer runs in the background because opening a FIFO waits until the other end is open
  // too. The status of verify is saved before kill replaces it, and 99 sets a failed mkfifo apart
  // from the statuses of verify. The FIFO of the previous round is removed first, since mkfifo
  // refuses an existing name.
  const std::string fifo =
      R"(f=$1; shift; rm -f fifo; mkfifo fifo || exit 99; cat "$f" > fifo 2>/dev/null & writer=$!; )"
      R"(timeout 60 "$0" verify fifo "$@"; status=$?; kill $writer 2>/dev/null; exit $status)";
  for (const Row& row : rows) {
    test::write_file(path("bytes"), row.bytes);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--json"}, {"--expect-key", receipt.proof->public_key}}) {
      SCOPED_TRACE(std::string(row.name) + (options.empty() ? "" : " " + options[0]));
      std::vector<std::string> args{"verify", "bytes"};
      args.insert(args.end(), options.begin(), options.end());
      // The regular file gives the reference result, and the two other ways of reading are
      // compared with it in full.
      const RunResult from_file = vt(args);
      EXPECT_EQ(from_file.status, row.status) << from_file.out << from_file.err;
      for (const auto& [how, script] : {std::pair{"pipe", pipe}, std::pair{"fifo", fifo}}) {
        // After the script, sh takes the program as $0 and the file as $1. The script shifts the
        // file away, so that "$@" holds only the options for verify.
        std::vector<std::string> words{"-c", script, VT_BINARY, "bytes"};
        words.insert(words.end(), options.begin(), options.end());
        RunOptions opts;
        opts.cwd = dir_.path();
        const RunResult other = test::run_program("/bin/sh", words, opts);
        EXPECT_EQ(other.status, from_file.status) << how;
        EXPECT_EQ(other.out, from_file.out) << how;
        EXPECT_EQ(other.err, from_file.err) << how;
      }
    }
  }
}

TEST_F(VerifyCommandTest, UnloadableFileEndsWithStatusOneAndOnlyTheErrorLine) {
  test::write_file(path("notes.txt"), "# release notes");
  // The page has a JSON script element, but an empty object in it is not an embedded receipt.
  test::write_file(path("page.html"), "<html><script type=\"application/json\">{}</script></html>");
  // A state map that goes on after its one member is no state at all.
  test::write_file(path("state.json"), read("r.json"));
  // On the edited line the two-space indent and the name with its colon end at column 10, the
  // brace is at 12, and null ends at 24. The comma at column 25, where the map should have closed,
  // is the place the error names.
  edit_file(path("state.json"), "\"state\": \"open\"", "\"state\": {\"open\": null, \"x\": 1}");
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"missing.json", std::string("could not read missing.json: ") + kMissingFile},
      {"notes.txt", "invalid receipt JSON: expected value at line 1 column 1"},
      {"page.html", "HTML does not contain an embedded Vouchtrail"},
      {"state.json", "invalid receipt JSON: expected value at line 6 column 25"},
  };
  for (const Case& c : cases) {
    // A file that cannot be loaded gets no JSON report. The error line is the same with and
    // without --json.
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (json ? " --json" : ""));
      std::vector<std::string> args{"verify", c.file};
      if (json) args.push_back("--json");
      expect_failure(vt(args), c.message);
    }
  }
}

}  // namespace
}  // namespace vt
