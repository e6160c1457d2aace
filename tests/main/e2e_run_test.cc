/*
 * Tests the run command end to end: a receipt is stored in a temporary directory, the vouchtrail
 * program runs a command against it, and the reloaded receipt is compared with what was printed
 * and returned. The captured output is expected both in the stored event and as an echo, with the
 * same limits and redaction applied. The receipt must be usable before the command starts and is
 * read again after it ends, so failures on either side of the command are tested apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "main/e2e_util.h"
#include "support/fakes.h"

namespace vt {
namespace {

using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::kMissingFile;
using test::load;


// The names in redact_env become part of the receipt's policy; their values are looked up in the
// environment when a run takes place. EXPECT is used because ASSERT cannot be used in a function
// that returns a value, and an empty receipt is returned on failure.
format::Receipt open_receipt(std::vector<std::string> redact_env = {}) {
  auto receipt = integrity::create_receipt({"Build docs", "ci@runner.example", "ticket 7", {}},
                                           {30, true, std::move(redact_env)}, test::any_clock());
  EXPECT_TRUE(receipt.ok());
  return receipt.ok() ? receipt.value() : format::Receipt{};
}

void store(const std::string& path, const format::Receipt& receipt) {
  Status written = format::write_receipt(path, receipt);
  ASSERT_TRUE(written.ok()) << written.error().message;
}

// The event is appended before sealing, since a sealed receipt takes no more. The key lives in
// memory for the seal alone and is not written to disk.
format::Receipt sealed_receipt() {
  format::Receipt receipt = open_receipt();
  integrity::NewEvent event;
  event.kind = "tool";
  event.tool = "check";
  EXPECT_TRUE(integrity::append_event(receipt, std::move(event), test::any_clock(), test::no_environment()).ok());
  auto key = integrity::generate_key_file();
  EXPECT_TRUE(key.ok());
  if (key.ok()) {
    EXPECT_TRUE(integrity::seal_receipt(receipt, key.value(), test::any_clock()).ok());
  }
  return receipt;
}

// Options go before the "--" and the command after it, so flags of the command are not taken as
// vouchtrail's own. The working directory is set here and replaces whatever opts held; the
// relative r.json depends on it.
RunResult run_in(const TempDir& dir, std::vector<std::string> options,
                 const std::vector<std::string>& command, RunOptions opts = {}) {
  std::vector<std::string> args{"run", "--receipt", "r.json"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.insert(args.end(), command.begin(), command.end());
  opts.cwd = dir.path();
  return test::run_vouchtrail(args, opts);
}

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Goes to standard error after the command's own echoed text, so tests append it to the expected
// error output.
std::string log_line(int sequence, int exit_code) {
  return "[vouchtrail] recorded event " + std::to_string(sequence) + " with exit code " +
         std::to_string(exit_code) + "\n";
}

// The result refers into value, which must outlive it. A missing or wrongly typed member gives a
// shared empty object, so a comparison fails instead of the test crashing.
const format::JsonObject& member(const format::JsonValue& value, const std::string& name) {
  static const format::JsonObject kEmpty;
  if (!value.is_object()) return kEmpty;
  auto found = value.as_object().find(name);
  if (found == value.as_object().end() || !found->second.is_object()) return kEmpty;
  return found->second.as_object();
}

// One exit_code is expected as the program's status, in the event and in the log line. Likewise
// each text is expected both stored and echoed. An empty spawn_error stands for a JSON null.
struct CapturedCase {
  const char* name;
  std::vector<std::string> command;
  int exit_code;
  std::string stdout_text;
  bool stdout_truncated;
  std::string stderr_text;
  std::optional<std::string> spawn_error;
};

// Each case: the event as stored, the echo of its texts, the log line and
// the status all agree with what the command did.
TEST(RunCommandTest, RecordsEchoesAndPassesThroughTheResult) {
  // One byte short of the 65536-byte capture limit, so a single further byte fills it exactly.
  const std::string a65535(65535, 'a');
  const std::string kReplacement = "\xEF\xBF\xBD";
  // The limit counts raw bytes, not the resulting text. In the cut character case 65535 letters
  // plus the byte \303 reach 65536 and \251 is dropped; the lone \303 then becomes U+FFFD, three
  // bytes long, so the stored text is 65538 bytes. A command killed by a signal counts as exit
  // code 1 and keeps what it had printed. A program that cannot be found counts as 127 and is
  // still recorded as an event.
  const std::vector<CapturedCase> cases = {
      {"short output", sh("printf 'hi\\n'"), 0, "hi\n", false, "", std::nullopt},
      {"exit status and stderr", sh("printf oops >&2; exit 7"), 7, "", false, "oops",
       std::nullopt},
      {"killed by a signal", sh("printf before; kill -9 $$"), 1, "before", false, "",
       std::nullopt},
      {"stdin at end of file", sh("if read line; then echo got; else echo eof; fi"), 0, "eof\n",
       false, "", std::nullopt},
      {"invalid UTF-8", sh("printf 'a\\377b'"), 0, "a" + kReplacement + "b", false, "",
       std::nullopt},
      {"exactly the limit", sh("head -c 65536 /dev/zero | tr '\\0' a"), 0, a65535 + "a", false,
       "", std::nullopt},
      {"one byte over the limit", sh("head -c 65537 /dev/zero | tr '\\0' a"), 0, a65535 + "a",
       true, "", std::nullopt},
      // The cut falls inside a two-byte character: one U+FFFD ends the text.
      {"character cut at the limit",
       sh("head -c 65535 /dev/zero | tr '\\0' a; printf '\\303\\251'"), 0, a65535 + kReplacement,
       true, "", std::nullopt},
      {"missing program", {"vt-no-such-program-anywhere", "x"}, 127, "", false, "",
       kMissingFile},
      {"missing program by path", {"./not-here"}, 127, "", false, "", kMissingFile},
  };
  for (const CapturedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A new receipt for each case, so the event is number 1.
    store(dir.file("r.json"), open_receipt());

    RunResult result = run_in(dir, {}, c.command);
    EXPECT_EQ(result.status, c.exit_code);
    EXPECT_EQ(result.out, c.stdout_text);
    EXPECT_EQ(result.err, c.stderr_text + log_line(1, c.exit_code));

    format::Receipt receipt = load(dir.file("r.json"));
    ASSERT_EQ(receipt.events.size(), 1u);
    const format::Event& event = receipt.events[0];
    EXPECT_EQ(event.kind, "command");
    EXPECT_EQ(event.tool, "process");
    EXPECT_EQ(event.command, c.command);
    EXPECT_EQ(event.exit_code, c.exit_code);
    ASSERT_TRUE(event.output.is_object());
    const format::JsonObject& output = event.output.as_object();
    // Pins the exact set of members: stdout, stderr, duration_ms and spawn_error. Adding another
    // to the output fails here.
    EXPECT_EQ(output.size(), 4u);
    EXPECT_EQ(member(event.output, "stdout"),
              (format::JsonObject{{"text", c.stdout_text}, {"truncated", c.stdout_truncated}}));
    EXPECT_EQ(member(event.output, "stderr"),
              (format::JsonObject{{"text", c.stderr_text}, {"truncated", false}}));
    // The duration differs from run to run, so just its presence and its kind, an unsigned number,
    // are checked.
    ASSERT_TRUE(output.count("duration_ms"));
    EXPECT_EQ(output.at("duration_ms").as_number().kind(), format::JsonNumber::Kind::kUnsigned);
    EXPECT_EQ(output.at("spawn_error"),
              c.spawn_error ? format::JsonValue(*c.spawn_error) : format::JsonValue(nullptr));
  }
}

TEST(RunCommandTest, RecordsWorkingDirectoryToolAndLaterSequence) {
  TempDir dir;
  store(dir.file("r.json"), open_receipt());
  // Takes sequence number 1, so that the next run has to continue the chain with 2.
  ASSERT_EQ(run_in(dir, {}, {"true"}).status, 0);

  // The -x and --y come after the separator and must arrive in the recorded command untouched.
  RunResult result = run_in(dir, {"--tool", "make"}, {"true", "-x", "--y"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, log_line(2, 0));

  format::Receipt receipt = load(dir.file("r.json"));
  ASSERT_EQ(receipt.events.size(), 2u);
  const format::Event& event = receipt.events[1];
  EXPECT_EQ(event.tool, "make");
  EXPECT_EQ(event.command, (std::vector<std::string>{"true", "-x", "--y"}));
  ASSERT_TRUE(event.input.is_object());
  // The recorded directory has its links resolved, so the temporary path is made canonical before
  // comparing; it may itself lead through a link.
  EXPECT_EQ(event.input.as_object(),
            (format::JsonObject{{"cwd", std::filesystem::canonical(dir.path()).string()}}));
  // The head of the chain must move to the newest event, or the next append would not link to it.
  EXPECT_EQ(receipt.chain_head, event.hash);
}

TEST(RunCommandTest, RedactedValuesAreStoredAndEchoedAsMarker) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> redact_env;
    std::vector<std::pair<std::string, std::string>> env;
  };
  // The same secret is named in two ways: directly by the --redact option, and through a variable
  // that the receipt's policy lists and the program finds in its environment.
  const std::vector<Case> cases = {
      {"literal", {"--redact", "hunter2"}, {}, {}},
      {"policy environment", {}, {"VT_RUN_TEST_SECRET"}, {{"VT_RUN_TEST_SECRET", "hunter2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    store(dir.file("r.json"), open_receipt(c.redact_env));
    RunResult result = run_in(dir, c.options, sh("echo pw=hunter2; echo hunter2! >&2"),
                              RunOptions{{}, c.env, {}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "pw=[REDACTED]\n");
    EXPECT_EQ(result.err, "[REDACTED]!\n" + log_line(1, 0));

    format::Receipt receipt = load(dir.file("r.json"));
    ASSERT_EQ(receipt.events.size(), 1u);
    // The secret also stands in the script itself, so the recorded command line needs redacting as
    // much as the output.
    EXPECT_EQ(receipt.events[0].command,
              sh("echo pw=[REDACTED]; echo [REDACTED]! >&2"));
    EXPECT_EQ(member(receipt.events[0].output, "stdout").at("text"), "pw=[REDACTED]\n");
  }
}

// Secrets that used to get through in part or whole, and repeated values
// that used to grow the receipt without bound.
TEST(RunCommandTest, RedactionLeavesNoPartOfASecretAndStaysSmall) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> redact_env;
    std::vector<std::pair<std::string, std::string>> env;
    std::string script;
    std::string text;  // stored and echoed
    bool truncated;
  };
  // The secret here has 18 bytes, and 65530 letters leave room for 6 of them, "hunter". That part
  // no longer equals the whole secret, so a plain search after the cut would miss it.
  const std::string a65530(65530, 'a');
  // In the second case 65529 letters, "hunter" and \303 fill the limit, which splits the last
  // character of the secret. In the third, \377 is not valid UTF-8, so matching must not depend on
  // the converted text. The last two guard against growth: the marker contains two E's, so
  // replacing E again for each repeat would double them every time, giving over a million after
  // twenty passes.
  const std::vector<Case> cases = {
      // The limit falls after "hunter": the part before the cut is hidden.
      {"secret cut at the limit",
       {},
       {"MYSECRET"},
       {{"MYSECRET", "hunter2SECRETvalue"}},
       "head -c 65530 /dev/zero | tr '\\0' a; printf hunter2SECRETvalue",
       a65530 + "[REDACTED]",
       true},
      {"literal cut inside a character",
       {"--redact", "hunter\u00e9"},
       {},
       {},
       "head -c 65529 /dev/zero | tr '\\0' a; printf 'hunter\\303\\251'",
       std::string(65529, 'a') + "[REDACTED]",
       true},
      {"secret that is not UTF-8",
       {},
       {"MYSECRET"},
       {{"MYSECRET", "topsecret\xffpart2"}},
       "printf 'key=topsecret\\377part2'",
       "key=[REDACTED]",
       false},
      {"one letter given twenty times",
       std::vector<std::string>(20, "--redact=E"),
       {},
       {},
       "printf E",
       "[REDACTED]",
       false},
      {"one variable listed many times",
       {},
       std::vector<std::string>(24, "VT_RUN_TEST_E"),
       {{"VT_RUN_TEST_E", "E"}},
       "printf E",
       "[REDACTED]",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    store(dir.file("r.json"), open_receipt(c.redact_env));
    RunResult result = run_in(dir, c.options, sh(c.script), RunOptions{{}, c.env, {}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.text);

    format::Receipt receipt = load(dir.file("r.json"));
    ASSERT_EQ(receipt.events.size(), 1u);
    // Truncation is reported by what the command printed, not by the length after redaction: a cut
    // secret still sets the flag.
    EXPECT_EQ(member(receipt.events[0].output, "stdout"),
              (format::JsonObject{{"text", c.text}, {"truncated", c.truncated}}));
    // One event with at most 64 KiB of captured text.
    EXPECT_LT(test::read_file(dir.file("r.json")).size(), 80000u);
  }
}

// Nothing starts: the marker file the command would create never appears.
TEST(RunCommandTest, UnusableReceiptNeverStartsTheCommand) {
  struct Case {
    const char* name;
    bool sealed;
    std::string error;
  };
  // Both are found before the command starts. The wording for a sealed receipt differs from the
  // one given when sealing is noticed after the command.
  const std::vector<Case> cases = {
      {"sealed", true, "error: receipt is sealed; start a new receipt\n"},
      {"missing", false, std::string("error: could not read r.json: ") + kMissingFile + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The missing case stores nothing, so r.json does not exist.
    if (c.sealed) store(dir.file("r.json"), sealed_receipt());
    std::string before = c.sealed ? test::read_file(dir.file("r.json")) : "";

    RunResult result = run_in(dir, {}, sh("touch marker; echo ran"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.error);
    EXPECT_FALSE(test::file_exists(dir.file("marker")));
    if (c.sealed) {
      EXPECT_EQ(test::read_file(dir.file("r.json")), before);
    }
  }
}

// out.bin does not exist until the command writes it, so the hash must be taken after the command
// ends. The expected values are the SHA-256 of "abc" and its size of 3 bytes, under the path as
// given.
TEST(RunCommandTest, HashesArtifactTheCommandCreated) {
  TempDir dir;
  store(dir.file("r.json"), open_receipt());
  RunResult result = run_in(dir, {"--artifact", "out.bin"}, sh("printf abc > out.bin"));
  EXPECT_EQ(result.status, 0);

  format::Receipt receipt = load(dir.file("r.json"));
  ASSERT_EQ(receipt.events.size(), 1u);
  EXPECT_EQ(receipt.events[0].artifacts,
            (std::vector<format::Artifact>{
                {"out.bin", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 3}}));
}

// These failures come after the command ran: it has had its effects, but
// nothing is recorded and nothing it printed is echoed.
TEST(RunCommandTest, FailureAfterTheCommandRecordsAndEchoesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool break_chain;
    std::string error;
  };
  // In the first case made.txt is there by the time artifacts are read and absent.txt is not; one
  // missing artifact is enough to drop the whole event.
  const std::vector<Case> cases = {
      {"missing artifact",
       {"--artifact", "made.txt", "--artifact", "absent.txt"},
       false,
       std::string("could not read artifact absent.txt: ") + kMissingFile},
      {"edited chain", {}, true, "event 1 hash does not match its contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    format::Receipt receipt = open_receipt();
    if (c.break_chain) {
      integrity::NewEvent event;
      event.kind = "tool";
      event.tool = "check";
      ASSERT_TRUE(integrity::append_event(receipt, std::move(event), test::any_clock(), test::no_environment()).ok());
      // Changed after the hash was computed, so the stored hash no longer fits. The file still
      // loads, and the mismatch comes to light when the new event is to be appended.
      receipt.events[0].tool = "edited";
    }
    store(dir.file("r.json"), receipt);
    std::string before = test::read_file(dir.file("r.json"));

    RunResult result = run_in(dir, c.options, sh("echo ran > made.txt; echo visible"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: " + c.error + "\n");
    // Shows that the command did run, which sets this apart from a refusal up front.
    EXPECT_TRUE(test::file_exists(dir.file("made.txt")));
    EXPECT_EQ(test::read_file(dir.file("r.json")), before);
  }
}

// The event goes to the receipt as it is once the command has ended, so an
// event recorded meanwhile (here by a nested run) is kept, and a receipt
// sealed meanwhile is refused.
TEST(RunCommandTest, AppendsToTheReceiptAsFoundAfterTheCommand) {
  TempDir dir;
  store(dir.file("r.json"), open_receipt());
  // The inner run finishes first and takes event 1. The outer run then captures both of its
  // streams, so the first log line below is the inner one's, echoed, and the second is the outer
  // run's own.
  RunResult result =
      run_in(dir, {}, {VT_BINARY, "run", "--receipt", "r.json", "--", "echo", "inner"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "inner\n");
  EXPECT_EQ(result.err, log_line(1, 0) + log_line(2, 0));
  format::Receipt receipt = load(dir.file("r.json"));
  ASSERT_EQ(receipt.events.size(), 2u);
  EXPECT_EQ(receipt.events[0].command, (std::vector<std::string>{"echo", "inner"}));
  // The outer event must follow the inner one instead of overwriting it with the receipt as it
  // stood at the start.
  EXPECT_EQ(receipt.events[1].command->at(0), VT_BINARY);

  store(dir.file("sealed.json"), sealed_receipt());
  // r.json is open when the run starts, so the first check passes; the command itself then puts a
  // sealed receipt in its place.
  result = run_in(dir, {}, {"cp", "sealed.json", "r.json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: receipt is sealed; start a new receipt for additional events\n");
  // The refused append must leave the sealed receipt as cp wrote it, byte for byte.
  EXPECT_EQ(test::read_file(dir.file("r.json")), test::read_file(dir.file("sealed.json")));
}

}  // namespace
}  // namespace vt
