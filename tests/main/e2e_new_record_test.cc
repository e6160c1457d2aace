/*
 * Runs the vouchtrail program through its new and record commands and checks exit status, exact
 * output and the files left behind. Each test has a temporary directory of its own: vt_in runs the
 * program there, new_args supplies the options for new, and load reads the receipt back for
 * comparison. The record tests start from a receipt that SetUp creates, and each call builds on
 * the events recorded before it in the same test. Refused commands must also leave existing
 * receipts byte for byte as they were, or create nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/json_reader.h"
#include "format/receipt_file.h"
#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/keys.h"
#include "main/e2e_util.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::expect_failure;
using test::kMissingFile;
using test::load;

// The system's text for errno 17, EEXIST, which turns up when a directory has to be made where a
// plain file already stands.
constexpr const char* kFileExists = "File exists (os error 17)";
// SHA-256 of "abc".
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Runs vouchtrail inside `dir`, so relative paths appear in output as given.
RunResult vt_in(const TempDir& dir, const std::vector<std::string>& args, RunOptions opts = {}) {
  // The options are passed by value, so setting the directory leaves the caller's copy alone and
  // keeps its other settings, such as environment variables.
  opts.cwd = dir.path();
  return test::run_vouchtrail(args, opts);
}

std::vector<std::string> new_args(const std::string& out, std::vector<std::string> more = {}) {
  // These values come back as the receipt's subject, so the comparison in the first test has to
  // change along with them.
  std::vector<std::string> args{
      "new",      "--out",     out,          "--actor", "ci@runner.example", "--authorization",
      "ticket 7", "--summary", "Deploy docs"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Works only on a receipt loaded straight after the record call: the event count then equals the
// new event's sequence number, and the chain head is that event's hash.
std::string recorded_line(const format::Receipt& receipt) {
  return "Recorded event " + std::to_string(receipt.events.size()) + " \u00b7 " +
         receipt.chain_head + "\n";
}

TEST(NewCommandTest, WritesOpenReceiptAndOwnerOnlyKeyBesideIt) {
  TempDir dir;
  RunResult r = vt_in(dir, new_args("r.json", {"--scope", "docs", "--scope", "site", "--redact-env",
                                               "DEPLOY_TOKEN"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Created open receipt r.json\n"
            "Protected signing key r.json.key\n"
            "Next: vouchtrail run --receipt r.json -- <command>\n");

  format::Receipt receipt = load(dir.file("r.json"));
  EXPECT_EQ(receipt.state, format::ReceiptState::kOpen);
  EXPECT_TRUE(receipt.events.empty());
  // With no events the head is the fixed starting value, which the first event later takes as its
  // previous_hash.
  EXPECT_EQ(receipt.chain_head, integrity::kGenesis);
  EXPECT_FALSE(receipt.proof.has_value());
  EXPECT_EQ(receipt.created_at, receipt.updated_at);
  EXPECT_EQ(receipt.subject,
            (format::Subject{"Deploy docs", "ci@runner.example", "ticket 7", {"docs", "site"}}));
  // Retention was not given, so 30 days is the default. The policy stores the name of the variable
  // to redact, not its value.
  EXPECT_EQ(receipt.policy, (format::Policy{30, true, {"DEPLOY_TOKEN"}}));
  EXPECT_EQ(test::read_file(dir.file("r.json")).back(), '}');

  const std::string key_path = dir.file("r.json.key");
  // The mask covers the permission bits of owner, group and others, so any access beyond the
  // owner's read and write fails the test.
  EXPECT_EQ(fs::status(key_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto key = format::parse_key_file(test::read_file(key_path));
  ASSERT_TRUE(key.ok()) << key.error().message;
  // Having the right fields is not enough: the file must also yield a signing key.
  EXPECT_TRUE(integrity::signing_key_from_key_file(key.value()).ok());
  // The private key lives in the key file only.
  EXPECT_EQ(r.out.find(key.value().private_key), std::string::npos);
  EXPECT_EQ(test::read_file(dir.file("r.json")).find(key.value().private_key), std::string::npos);
}

TEST(NewCommandTest, WritesKeyWhereToldCreatingItsDirectories) {
  TempDir dir;
  RunResult r =
      vt_in(dir, new_args("r.json", {"--key", "keys/deploy.key", "--retention-days", "3650"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Created open receipt r.json\n"
            "Protected signing key keys/deploy.key\n"
            "Next: vouchtrail run --receipt r.json -- <command>\n");
  EXPECT_TRUE(test::file_exists(dir.file("keys/deploy.key")));
  EXPECT_FALSE(test::file_exists(dir.file("r.json.key")));
  // The value given replaces the default of 30 days.
  EXPECT_EQ(load(dir.file("r.json")).policy.retention_days, 3650u);
}

TEST(NewCommandTest, ShowsInvalidPathBytesAsReplacementAndBuildsKeyPathFromTheBytes) {
  TempDir dir;
  // The byte 0xFF never occurs in valid UTF-8, so the path cannot be printed as it is. Output
  // shows one U+FFFD in its place, while the files on disk must keep the raw byte.
  const std::string raw = "r\xFF.json";
  const std::string shown = "r\uFFFD.json";
  RunResult r = vt_in(dir, new_args(raw));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created open receipt " + shown + "\nProtected signing key " + shown +
                       ".key\nNext: vouchtrail run --receipt " + shown + " -- <command>\n");
  EXPECT_TRUE(test::file_exists(dir.file(raw)));
  EXPECT_TRUE(test::file_exists(dir.file(raw + ".key")));
  // A key path built from the displayed text would have created this file, and a key for the wrong
  // name.
  EXPECT_FALSE(test::file_exists(dir.file(shown + ".key")));

  // seal finds the key under the same built name.
  ASSERT_EQ(vt_in(dir, {"record", "--receipt", raw, "--tool", "t"}).status, 0);
  RunResult sealed = vt_in(dir, {"seal", "--receipt", raw});
  EXPECT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(sealed.out, "Sealed " + shown + " \u00b7 1 events\n");
}

TEST(NewCommandTest, RefusesExistingReceiptOrKeyBeforeCreatingAnything) {
  struct Case {
    const char* name;
    const char* existing;  // created before new runs
    bool as_directory;
    std::vector<std::string> extra;
    const char* message;
    const char* never_created;
  };
  // Each case occupies one path of the receipt and key pair, and never_created names the other.
  // Both paths therefore have to be checked before either file is written. An empty directory
  // counts as occupied too.
  const Case cases[] = {
      {"receipt file",
       "r.json",
       false,
       {},
       "r.json already exists; refusing to overwrite",
       "r.json.key"},
      {"empty receipt directory",
       "r.json",
       true,
       {},
       "r.json already exists; refusing to overwrite",
       "r.json.key"},
      {"default key",
       "r.json.key",
       false,
       {},
       "r.json.key already exists; refusing to overwrite",
       "r.json"},
      {"given key",
       "k.key",
       false,
       {"--key", "k.key"},
       "k.key already exists; refusing to overwrite",
       "r.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.as_directory) {
      fs::create_directory(dir.file(c.existing));
    } else {
      test::write_file(dir.file(c.existing), "");
    }
    expect_failure(vt_in(dir, new_args("r.json", c.extra)), c.message);
    EXPECT_FALSE(test::file_exists(dir.file(c.never_created)));
    if (!c.as_directory) {
      // The file was created empty, so content here would mean the refused run had written to it.
      EXPECT_EQ(test::read_file(dir.file(c.existing)), "");
    }
  }
}

TEST(NewCommandTest, TakesTheReceiptBackWhenKeyCannotBeWritten) {
  TempDir dir;
  // A plain file named blocker makes it impossible to create a directory of that name, so writes
  // to paths below it fail even when the test runs as root.
  test::write_file(dir.file("blocker"), "");
  // Nothing exists at blocker/r.json, yet its directory cannot be made.
  expect_failure(vt_in(dir, new_args("blocker/r.json")),
                 std::string("could not write blocker/r.json: ") + kFileExists);

  // A receipt without its key could never be sealed: nothing half-made
  // remains, and the same new succeeds once the key path is free.
  expect_failure(vt_in(dir, new_args("r.json", {"--key", "blocker/k.key"})),
                 std::string("could not write key blocker/k.key: ") + kFileExists);
  // Only the blocker remains, so neither r.json nor a temporary file outlives the failed run.
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"blocker"});
  ASSERT_EQ(vt_in(dir, new_args("r.json", {"--key", "k.key"})).status, 0);
}

class RecordCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The receipt stores only the variable's name. Its value is supplied later, in the environment
    // of the record call that needs it. If the assertion below fails, gtest skips the test body.
    RunResult r = vt_in(dir_, new_args("r.json", {"--redact-env", "VT_DEPLOY_TOKEN"}));
    ASSERT_EQ(r.status, 0) << r.err;
  }

  RunResult record(std::vector<std::string> more, RunOptions opts = {}) {
    std::vector<std::string> args{"record", "--receipt", "r.json", "--tool", "deployer"};
    args.insert(args.end(), more.begin(), more.end());
    return vt_in(dir_, args, opts);
  }

  // Seals r.json with one event, as a receipt that refuses further events.
  void seal() {
    ASSERT_EQ(record({}).status, 0);
    // Without --key, seal uses r.json.key, which new placed beside the receipt.
    RunResult sealed = vt_in(dir_, {"seal", "--receipt", "r.json"});
    ASSERT_EQ(sealed.status, 0) << sealed.err;
  }

  TempDir dir_;
};

TEST_F(RecordCommandTest, AppendsDeclaredEventsToTheChain) {
  test::write_file(dir_.file("a.txt"), "abc");
  test::write_file(dir_.file("empty.bin"), "");
  RunOptions env;
  // The variable is set for the first record call only, and its value appears inside the note text
  // of the input.
  env.set_env = {{"VT_DEPLOY_TOKEN", "hunter2"}};
  // Three kinds of redaction meet here: prod-7 through --redact, hunter2 through the environment
  // variable, and api_key through its field name. The exit code is attached with an equals sign,
  // so that its minus does not look like the start of another option.
  RunResult first = record({"--kind", "approval", "--input-json",
                            R"({"target":"prod-7","api_key":{"id":1},"note":"via hunter2"})",
                            "--output-json", " [1, -2, 2.5, \"ok prod-7\"] \n\t", "--exit-code=-1",
                            "--artifact", "a.txt", "--artifact", "empty.bin", "--redact", "prod-7"},
                           env);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  format::Receipt after_first = load(dir_.file("r.json"));
  ASSERT_EQ(after_first.events.size(), 1u);
  EXPECT_EQ(first.out, recorded_line(after_first));

  const format::Event& e = after_first.events[0];
  EXPECT_EQ(e.sequence, 1u);
  EXPECT_EQ(e.kind, "approval");
  EXPECT_EQ(e.tool, "deployer");
  EXPECT_FALSE(e.command.has_value());
  EXPECT_EQ(e.exit_code, -1);
  EXPECT_EQ(e.previous_hash, integrity::kGenesis);
  // The newest event's hash is the chain head, and the next event must refer back to it.
  EXPECT_EQ(e.hash, after_first.chain_head);
  // A secret inside a longer string is cut out and the text around it kept, as in the note, but
  // the object under api_key is replaced whole. Comparing parsed values makes the spacing of the
  // original options irrelevant.
  auto input = format::parse_json_value(
      R"({"api_key":"[REDACTED]","note":"via [REDACTED]","target":"[REDACTED]"})");
  auto output = format::parse_json_value(R"([1,-2,2.5,"ok [REDACTED]"])");
  ASSERT_TRUE(input.ok() && output.ok());
  EXPECT_EQ(e.input, input.value());
  EXPECT_EQ(e.output, output.value());
  // An artifact is stored as its path, SHA-256 digest and size in bytes, in the order of the
  // options. An empty file is recorded like the others, with size 0.
  EXPECT_EQ(
      e.artifacts,
      (std::vector<format::Artifact>{
          {"a.txt", kAbcDigest, 3},
          {"empty.bin", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0}}));

  // With only a tool named, kind falls back to "tool", input and output are null, and the exit
  // code is absent, not 0.
  RunResult second = record({});
  ASSERT_EQ(second.status, 0) << second.err;
  format::Receipt after_second = load(dir_.file("r.json"));
  ASSERT_EQ(after_second.events.size(), 2u);
  EXPECT_EQ(second.out, recorded_line(after_second));
  EXPECT_NE(after_second.chain_head, after_first.chain_head);
  const format::Event& plain = after_second.events[1];
  EXPECT_EQ(plain.kind, "tool");
  EXPECT_TRUE(plain.input.is_null());
  EXPECT_TRUE(plain.output.is_null());
  EXPECT_FALSE(plain.exit_code.has_value());
  EXPECT_TRUE(plain.artifacts.empty());
  // The second event carries the head as it stood after the first, which is what ties the two
  // together.
  EXPECT_EQ(plain.previous_hash, after_first.chain_head);
  EXPECT_TRUE(integrity::check_chain(after_second).ok());
}

TEST_F(RecordCommandTest, JsonOptionsTakeExactlyOneValue) {
  // Columns count from 1. In the first case the first object takes seven characters and a space
  // follows, so the stray second one is reported at column 9. When the text ends too early, the
  // column is that of its last character: 7 for seven characters, 0 for empty text. Of nested
  // arrays, 124 levels pass and the 125th is refused at its own column.
  struct Case {
    const char* option;
    std::string text;
    std::string error;  // empty: accepted
  };
  // The nesting limit leaves room for the three levels above an event's
  // input in the stored receipt, so the deepest accepted value still loads.
  const Case cases[] = {
      {"--input-json", "{\"a\":1} {\"b\":2}",
       "--input-json is not valid JSON: trailing characters at line 1 column 9"},
      {"--output-json", "",
       "--output-json is not valid JSON: EOF while parsing a value at line 1 column 0"},
      {"--output-json", "{\"a\":1,}",
       "--output-json is not valid JSON: trailing comma at line 1 column 8"},
      {"--input-json", "{\"a\":1,",
       "--input-json is not valid JSON: EOF while parsing a value at line 1 column 7"},
      {"--output-json", "1.", "--output-json is not valid JSON: EOF while parsing a value at line 1 column 2"},
      {"--input-json", std::string(125, '[') + std::string(125, ']'),
       "--input-json is not valid JSON: recursion limit exceeded at line 1 column 125"},
      {"--input-json", "{\"a\":1}  \r\n", ""},
      {"--output-json", "\"just text\"", ""},
      {"--input-json", std::string(124, '[') + std::string(124, ']'), ""},
      {"--output-json", "[]", ""},
  };
  // Counts accepted cases only. Since all cases share one receipt, this also shows that a refused
  // option uses up no sequence number.
  int events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.text.substr(0, 20));
    // Read again for each case, because every accepted one changes the file.
    const std::string before = test::read_file(dir_.file("r.json"));
    RunResult r = record({c.option, c.text});
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out.starts_with("Recorded event " + std::to_string(++events) + " \u00b7 "))
          << r.out;
    } else {
      expect_failure(r, c.error);
      EXPECT_EQ(test::read_file(dir_.file("r.json")), before);
    }
  }
}

TEST_F(RecordCommandTest, ChecksReceiptThenArtifactsThenJsonThenState) {
  seal();
  const std::string sealed = test::read_file(dir_.file("r.json"));
  test::write_file(dir_.file("a.txt"), "abc");
  struct Case {
    std::string receipt;
    std::vector<std::string> options;
    std::string message;
  };
  // Cases carry faults for later checks as well, and the message shows which check came first. The
  // first case has a missing receipt, a missing artifact and broken JSON, yet only the receipt is
  // reported. Artifacts are read in option order, so gone.txt is named before alsogone.txt, and
  // input is parsed before output. The last case is valid throughout, which leaves the sealed
  // state as the reason.
  const Case cases[] = {
      {"missing.json",
       {"--artifact", "gone.txt", "--input-json", "{"},
       std::string("could not read missing.json: ") + kMissingFile},
      {"r.json",
       {"--artifact", "a.txt", "--artifact", "gone.txt", "--artifact", "alsogone.txt",
        "--input-json", "{"},
       std::string("could not read artifact gone.txt: ") + kMissingFile},
      {"r.json",
       {"--artifact", "a.txt", "--input-json", "{", "--output-json", "nul"},
       "--input-json is not valid JSON: EOF while parsing an object at line 1 column 1"},
      {"r.json",
       {"--input-json", "{}", "--output-json", "nul"},
       "--output-json is not valid JSON: EOF while parsing a value at line 1 column 3"},
      {"r.json",
       {"--artifact", "a.txt", "--input-json", "{}"},
       "receipt is sealed; start a new receipt for additional events"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{"record", "--receipt", c.receipt, "--tool", "deployer"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    expect_failure(vt_in(dir_, args), c.message);
    EXPECT_EQ(test::read_file(dir_.file("r.json")), sealed);
  }
  // A failed record must not create the receipt it could not find.
  EXPECT_FALSE(test::file_exists(dir_.file("missing.json")));
}

TEST_F(RecordCommandTest, RefusesBrokenChainAndLeavesFileAlone) {
  ASSERT_EQ(record({"--output-json", "\"first\""}).status, 0);
  std::string text = test::read_file(dir_.file("r.json"));
  const std::string original = "\"output\": \"first\"";
  // The search text depends on how the receipt is laid out, with a space after the colon. If it
  // were not found, the replace below would throw, so the test stops here with the file's text.
  ASSERT_NE(text.find(original), std::string::npos) << text;
  // The edit leaves valid JSON with the stored hash unchanged, so only recomputing the hash of
  // event 1 can reveal it.
  text.replace(text.find(original), original.size(), "\"output\": \"edited\"");
  test::write_file(dir_.file("r.json"), text);

  // The existing chain is checked before the new event is added; otherwise the event would be
  // linked onto altered history.
  expect_failure(record({}), "event 1 hash does not match its contents");
  EXPECT_EQ(test::read_file(dir_.file("r.json")), text);
}

}  // namespace
}  // namespace vt
