/*
 * Checks how words on the command line become a typed command or an early exit with text, status
 * and stream. The helpers put a program name in front of the words, call the parser and unwrap the
 * outcome the test expects, recording a failure if it is the other one. Usage errors must end with
 * status 2 on standard error, while requested help and version text end with 0 on standard output.
 * Many texts are compared in full, so a change of wording, order or column width in the command
 * definitions shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli_definition.h"
#include "support/ed25519_keys.h"

namespace vt::cli {
namespace {

using Words = std::vector<std::string>;

std::variant<Command, ParseExit> parse_words(const Words& words) {
  // The parser expects the program's path as the first word and shows its file name in usage
  // lines, here vouchtrail.
  Words argv{"/usr/bin/vouchtrail"};
  argv.insert(argv.end(), words.begin(), words.end());
  return parse_command_line(argv);
}

// The record of a parse that must succeed with command type T.
template <typename T>
T parsed(const Words& words) {
  // A parse that exits, or gives another command, records a failure and returns an empty record,
  // so the test goes on and its later comparisons may fail as a consequence.
  auto result = parse_words(words);
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    ADD_FAILURE() << "unexpected parse exit: " << exit->text;
    return T{};
  }
  const Command& command = std::get<Command>(result);
  if (!std::holds_alternative<T>(command)) {
    // The index is the position in the Command variant, which is enough to find the command that
    // was parsed instead.
    ADD_FAILURE() << "parsed into another command (index " << command.index() << ")";
    return T{};
  }
  return std::get<T>(command);
}

// The first line of the usage error that the parse must end with.
std::string usage_error(const Words& words) {
  auto result = parse_words(words);
  auto* exit = std::get_if<ParseExit>(&result);
  if (exit == nullptr) {
    ADD_FAILURE() << "parse succeeded";
    return "";
  }
  // Every usage error compared through this helper is also held to status 2 and standard error, so
  // the tests need not repeat it.
  EXPECT_EQ(exit->status, 2);
  EXPECT_EQ(exit->stream, OutputStream::kStderr);
  // Only the first line is kept, since tips and usage follow it. With no line break in the text,
  // find gives npos and the whole text is returned.
  return exit->text.substr(0, exit->text.find('\n'));
}

// For tests that look at the full text, status or stream. It makes no demand on the status, so it
// serves for help as well as for errors.
ParseExit parse_exit(const Words& words) {
  auto result = parse_words(words);
  if (auto* exit = std::get_if<ParseExit>(&result)) return *exit;
  ADD_FAILURE() << "parse succeeded";
  return {};
}

// The smallest valid "new" command. Tests add options to it, so it must not contain an optional
// one, or the test of defaults would prove nothing.
const Words kNewRequired = {"new", "--out", "r.json", "--actor", "ci", "--authorization", "ticket 7",
                            "--summary", "deploy"};

// The base is taken by value, so shared word lists such as kNewRequired stay unchanged.
Words with(Words base, const Words& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

TEST(CliParseTest, NewWithOnlyRequiredOptionsTakesDefaults) {
  NewArgs args = parsed<NewArgs>(kNewRequired);
  EXPECT_EQ(args.out, "r.json");
  EXPECT_EQ(args.actor, "ci");
  EXPECT_EQ(args.authorization, "ticket 7");
  EXPECT_EQ(args.summary, "deploy");
  EXPECT_EQ(args.retention_days, 30u);
  EXPECT_TRUE(args.scope.empty());
  EXPECT_TRUE(args.redact_env.empty());
  // The key stays unset here instead of being filled with a default path, so later code can tell
  // an omitted key from a given one.
  EXPECT_FALSE(args.key.has_value());
}

struct IntegerCase {
  // Exactly one outcome is described: with an empty error the value must be accepted as the given
  // number, otherwise accepted is ignored.
  std::string value;
  int64_t accepted;    // when error is empty
  std::string error;   // first line of the usage error
};

// Two commands share the same day range, and each value is tried on both. A plus sign and leading
// zeros are allowed, while spaces and trailing letters are not.
TEST(CliParseTest, DayCountsAreCheckedAgainstOneToTenYears) {
  const IntegerCase cases[] = {
      {"1", 1, ""},
      {"3650", 3650, ""},
      {"+7", 7, ""},
      {"007", 7, ""},
      {"0", 0, "invalid value '0' for '%s': must be between 1 and 3650"},
      {"3651", 0, "invalid value '3651' for '%s': must be between 1 and 3650"},
      {"-1", 0, "invalid value '-1' for '%s': must be between 1 and 3650"},
      {"99999999999999999999", 0, "invalid value '99999999999999999999' for '%s': must be between 1 and 3650"},
      {"thirty", 0, "invalid value 'thirty' for '%s': expected a decimal integer"},
      {"", 0, "invalid value '' for '%s': expected a decimal integer"},
      {"+", 0, "invalid value '+' for '%s': expected a decimal integer"},
      {" 5", 0, "invalid value ' 5' for '%s': expected a decimal integer"},
      {"5d", 0, "invalid value '5d' for '%s': expected a decimal integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("value '" + c.value + "'");
    // The value is attached with an equals sign so that "-1" and the empty text reach the number
    // check. As a separate word, "-1" would be taken for an option.
    Words new_words = with(kNewRequired, {"--retention-days=" + c.value});
    Words prune_words = {"prune", "--dir", "d", "--older-than=" + c.value};
    if (c.error.empty()) {
      EXPECT_EQ(parsed<NewArgs>(new_words).retention_days, c.accepted);
      EXPECT_EQ(parsed<PruneArgs>(prune_words).older_than, c.accepted);
      continue;
    }
    // The expected texts hold %s where the option is named. For "0" and the second command this
    // gives "invalid value '0' for '--older-than <OLDER_THAN>': must be between 1 and 3650". An
    // error text without %s would make replace throw.
    auto expect = [&](const std::string& option) {
      std::string message = c.error;
      message.replace(message.find("%s"), 2, option);
      return "error: " + message;
    };
    EXPECT_EQ(usage_error(new_words), expect("--retention-days <RETENTION_DAYS>"));
    EXPECT_EQ(usage_error(prune_words), expect("--older-than <OLDER_THAN>"));
  }
}

// Both ends of the 32-bit range are accepted and the next number beyond each is refused, so a
// value can neither wrap around nor be clipped.
TEST(CliParseTest, ExitCodeCoversSignedThirtyTwoBitsAndNeedsEqualsWhenNegative) {
  const Words base = {"record", "--receipt", "r.json", "--tool", "make"};
  EXPECT_EQ(parsed<RecordArgs>(with(base, {"--exit-code=-1"})).exit_code, -1);
  EXPECT_EQ(parsed<RecordArgs>(with(base, {"--exit-code", "0"})).exit_code, 0);
  EXPECT_EQ(parsed<RecordArgs>(with(base, {"--exit-code=-2147483648"})).exit_code, INT32_MIN);
  EXPECT_EQ(parsed<RecordArgs>(with(base, {"--exit-code", "2147483647"})).exit_code, INT32_MAX);
  // A separate word that starts with a hyphen is read as an option even where a value is due.
  EXPECT_EQ(usage_error(with(base, {"--exit-code", "-1"})), "error: unknown option '-1'");
  EXPECT_EQ(usage_error(with(base, {"--exit-code", "2147483648"})),
            "error: invalid value '2147483648' for '--exit-code <EXIT_CODE>': must be between -2147483648 and "
            "2147483647");
  EXPECT_EQ(usage_error(with(base, {"--exit-code=-2147483649"})),
            "error: invalid value '-2147483649' for '--exit-code <EXIT_CODE>': must be between -2147483648 and "
            "2147483647");
}

TEST(CliParseTest, HyphenLedValueAsSeparateWordExplainsTheEqualsForm) {
  // The full text is compared because the tip depends on the option before the refused word: it
  // has to name --exit-code and show the form that works.
  auto exit = parse_exit({"record", "--receipt", "r.json", "--tool", "make", "--exit-code", "-1"});
  EXPECT_EQ(exit.text,
            "error: unknown option '-1'\n"
            "tip: to pass '-1' as the value of '--exit-code', write '--exit-code=-1'\n"
            "\n"
            "Usage: vouchtrail record [OPTIONS] --receipt <RECEIPT> --tool <TOOL>\n"
            "\n"
            "Run 'vouchtrail record --help' for more information.\n");
}

TEST(CliParseTest, RecordDefaultsAndRequiredTool) {
  RecordArgs args = parsed<RecordArgs>({"record", "--receipt", "r.json", "--tool", "make"});
  EXPECT_EQ(args.kind, "tool");
  // The defaults are the JSON text null, not an empty string, so they can be parsed like a given
  // value.
  EXPECT_EQ(args.input_json, "null");
  EXPECT_EQ(args.output_json, "null");
  // An exit code that was not given is kept apart from 0, which would claim success.
  EXPECT_FALSE(args.exit_code.has_value());
  EXPECT_TRUE(args.artifact.empty());
  EXPECT_TRUE(args.redact.empty());
  EXPECT_EQ(usage_error({"record", "--receipt", "r.json"}), "error: missing required argument '--tool <TOOL>'");
}

TEST(CliParseTest, RunToolDefaultsToProcess) {
  EXPECT_EQ(parsed<RunArgs>({"run", "--receipt", "r.json", "--", "true"}).tool, "process");
}

TEST(CliParseTest, RepeatableOptionsKeepCommandLineOrder) {
  NewArgs n = parsed<NewArgs>(with(kNewRequired, {"--scope", "b", "--redact-env", "TOKEN", "--scope=a",
                                                  "--redact-env", "PASS", "--scope", "b"}));
  // The repeated "b" is kept, and the attached and separate forms end up in one list in the order
  // they were written.
  EXPECT_EQ(n.scope, (Words{"b", "a", "b"}));
  EXPECT_EQ(n.redact_env, (Words{"TOKEN", "PASS"}));
  RecordArgs r = parsed<RecordArgs>({"record", "--receipt", "r", "--tool", "t", "--artifact", "z.bin", "--redact",
                                     "s1", "--artifact", "a.bin", "--redact", "s2"});
  EXPECT_EQ(r.artifact, (Words{"z.bin", "a.bin"}));
  EXPECT_EQ(r.redact, (Words{"s1", "s2"}));
  // Options of different kinds are interleaved to show that each list keeps its own order, with no
  // sorting: "2" stays before "1".
  RunArgs run = parsed<RunArgs>({"run", "--artifact", "2", "--receipt", "r", "--redact", "x", "--artifact", "1",
                                 "--redact", "y", "--", "true"});
  EXPECT_EQ(run.artifact, (Words{"2", "1"}));
  EXPECT_EQ(run.redact, (Words{"x", "y"}));
}

TEST(CliParseTest, RunTakesCommandWordsOnlyAfterDoubleDash) {
  const Words base = {"run", "--receipt", "r.json"};
  // The words reach the command untouched. The --help inside the shell text must not trigger our
  // own help.
  EXPECT_EQ(parsed<RunArgs>(with(base, {"--", "sh", "-c", "echo --help; exit 3"})).command,
            (Words{"sh", "-c", "echo --help; exit 3"}));
  // After the separator nothing is an option, not even another separator.
  EXPECT_EQ(parsed<RunArgs>(with(base, {"--", "--", "-h", "--receipt", "x"})).command,
            (Words{"--", "-h", "--receipt", "x"}));
  // Here --receipt follows the separator and belongs to the command, so our own required option is
  // missing.
  EXPECT_EQ(usage_error({"run", "--", "make", "--receipt", "r.json"}),
            "error: missing required argument '--receipt <RECEIPT>'");
  // A word before the separator is refused and not taken as the start of the command, even though
  // a separator follows.
  EXPECT_EQ(usage_error(with(base, {"make", "--", "docs"})), "error: unexpected argument 'make'");
  // A separator with nothing after it and no separator at all are the same mistake and give the
  // same message.
  EXPECT_EQ(usage_error(with(base, {"--"})), "error: missing required argument '-- <COMMAND>...'");
  EXPECT_EQ(usage_error(base), "error: missing required argument '-- <COMMAND>...'");
}

TEST(CliParseTest, VerifyTakesPathsAndAJsonFlag) {
  VerifyArgs plain = parsed<VerifyArgs>({"verify", "r.json"});
  EXPECT_EQ(plain.path, "r.json");
  EXPECT_FALSE(plain.json);
  VerifyArgs json = parsed<VerifyArgs>({"verify", "r.html", "--json"});
  EXPECT_EQ(json.path, "r.html");
  EXPECT_TRUE(json.json);
  EXPECT_TRUE(parsed<VerifyArgs>({"verify", "--json", "r.html"}).json);
  // A lone hyphen counts as a path, not as an option.
  EXPECT_EQ(parsed<VerifyArgs>({"verify", "-"}).path, "-");
  // After the separator a file name may start with a hyphen, which would otherwise make it an
  // unknown option.
  EXPECT_EQ(parsed<VerifyArgs>({"verify", "--", "-odd.json"}).path, "-odd.json");
  EXPECT_EQ(usage_error({"verify"}), "error: missing required argument '<RECEIPT_JSON_OR_HTML>...'");
  EXPECT_EQ(usage_error({"verify", "--json"}), "error: missing required argument '<RECEIPT_JSON_OR_HTML>...'");
  // Several files, among the options, in the order given.
  VerifyArgs many = parsed<VerifyArgs>({"verify", "a.json", "--json", "b.html", "--", "-c.json"});
  EXPECT_EQ(many.paths, (std::vector<std::string>{"a.json", "b.html", "-c.json"}));
  // The single path repeats the first entry of the list, so the two must stay in step for one file
  // as well as for several.
  EXPECT_EQ(many.path, "a.json");
  EXPECT_EQ(plain.paths, std::vector<std::string>{"r.json"});
  // A flag refuses an attached value, even "true", so that "--json=false" cannot be mistaken for
  // switching it off.
  EXPECT_EQ(usage_error({"verify", "a.json", "--json=true"}), "error: option '--json' takes no value");
}

TEST(CliParseTest, VerifyTakesExpectedKeysInOrderAndRefusesMalformedOnes) {
  const std::string a = "LJC1k/1xfXAUj71P7NeBIFBkwLzuc5dJSDtM5H97psQ=";
  const std::string b = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  EXPECT_TRUE(parsed<VerifyArgs>({"verify", "r.json"}).expect_key.empty());
  // The two keys are given in the order b, a and must come back that way, from both the separate
  // and the attached form.
  EXPECT_EQ(parsed<VerifyArgs>({"verify", "--expect-key", b, "r.json", "--expect-key=" + a}).expect_key,
            (std::vector<std::string>{b, a}));
  const std::string why = ": expected the base64 of a 32-byte Ed25519 public key";
  // A key of 32 bytes takes 43 base64 characters and one "=". The 43rd character carries two spare
  // bits, which are zero in Q. Changing it to R sets one of them, so the text is no longer the
  // exact encoding and is refused, though the key bytes would be the same.
  std::vector<std::string> malformed = {"AAAA", a.substr(1), a + " ", std::string(a).replace(42, 1, "R"),
                                        "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};  // the last off the curve
  // Points of small order are refused as a key off the curve is.
  malformed.insert(malformed.end(), test::kSmallOrderKeys.begin(), test::kSmallOrderKeys.end());
  for (const std::string& bad : malformed) {
    // The refused text is quoted as given, including the trailing space of one entry.
    EXPECT_EQ(usage_error({"verify", "r.json", "--expect-key=" + bad}),
              "error: invalid value '" + bad + "' for '--expect-key <KEY>'" + why);
  }
  const std::string mixed(test::kMixedOrderKey);
  // A point of mixed order is taken here, in line with receipt verification, which also checks
  // such a key like any other.
  EXPECT_EQ(parsed<VerifyArgs>({"verify", "r.json", "--expect-key", mixed}).expect_key,
            std::vector<std::string>{mixed});
  EXPECT_EQ(usage_error({"verify", "r.json", "--expect-key"}), "error: option '--expect-key <KEY>' needs a value");
}

TEST(CliParseTest, KeygenAndRenderTakeTheirPaths) {
  EXPECT_EQ(parsed<KeygenArgs>({"keygen", "--out", "team.key"}).out, "team.key");
  // The options are given in the reverse of the order in which help lists them, and one of them in
  // attached form, since neither may matter.
  RenderArgs render = parsed<RenderArgs>({"render", "--html=r.html", "--receipt", "r.json"});
  EXPECT_EQ(render.receipt, "r.json");
  EXPECT_EQ(render.html, "r.html");
  EXPECT_EQ(usage_error({"keygen"}), "error: missing required argument '--out <FILE>'");
  EXPECT_EQ(usage_error({"render", "--receipt", "r.json"}), "error: missing required argument '--html <FILE>'");
  EXPECT_EQ(usage_error({"keygen", "--out", "a", "--out", "b"}), "error: option '--out <FILE>' was given more than once");
}

TEST(CliParseTest, PruneFlagsAreIndependent) {
  // Giving both flags is no usage error. The parser only records them and leaves it to the command
  // to decide what they mean together.
  PruneArgs both = parsed<PruneArgs>({"prune", "--dir", "d", "--older-than", "30", "--dry-run", "--confirm"});
  EXPECT_EQ(both.dir, "d");
  EXPECT_EQ(both.older_than, 30);
  EXPECT_TRUE(both.dry_run);
  EXPECT_TRUE(both.confirm);
  PruneArgs neither = parsed<PruneArgs>({"prune", "--older-than=5", "--dir=d"});
  EXPECT_FALSE(neither.dry_run);
  EXPECT_FALSE(neither.confirm);
  EXPECT_EQ(usage_error({"prune", "--dir", "d"}), "error: missing required argument '--older-than <OLDER_THAN>'");
}

TEST(CliParseTest, TextMustBeUtf8ButPathsAreRawBytes) {
  // The byte C3 starts a two-byte UTF-8 character whose second byte is missing.
  const std::string bad = "caf\xC3";
  // The message must itself be valid UTF-8, so the broken byte is shown as EF BF BD, the
  // replacement character U+FFFD.
  EXPECT_EQ(usage_error({"new", "--out", "r", "--actor", bad, "--authorization", "a", "--summary", "s"}),
            "error: invalid value 'caf\xEF\xBF\xBD' for '--actor <ACTOR>': not valid UTF-8");
  EXPECT_EQ(usage_error({"run", "--receipt", "r", "--", "echo", bad}),
            "error: invalid value 'caf\xEF\xBF\xBD' for '<COMMAND>...': not valid UTF-8");
  // A file name on a POSIX system can hold almost any bytes, so a path has to come through
  // unchanged, or such a file could not be named.
  EXPECT_EQ(parsed<NewArgs>({"new", "--out", bad, "--actor", "a", "--authorization", "a", "--summary", "s"}).out,
            bad);
  EXPECT_EQ(parsed<VerifyArgs>({"verify", bad}).path, bad);
  EXPECT_EQ(parsed<SealArgs>({"seal", "--receipt", "r", "--html=" + bad}).html, bad);
}

TEST(CliParseTest, ValuesAttachOrFollowAndMayContainEqualsOrBeALoneDash) {
  // The word is split at its first equals sign only, so "--receipt=a=b.json" gives "a=b.json". A
  // lone hyphen can follow as a value, unlike longer words that start with one.
  SealArgs seal = parsed<SealArgs>({"seal", "--receipt=a=b.json", "--key", "-", "--html="});
  EXPECT_EQ(seal.receipt, "a=b.json");
  EXPECT_EQ(seal.key, "-");
  // An attached but empty value counts as given. This differs from leaving the option out, which
  // keeps it unset as shown for the bare command below.
  EXPECT_EQ(seal.html, "");
  SealArgs bare = parsed<SealArgs>({"seal", "--receipt", "r"});
  EXPECT_FALSE(bare.key.has_value());
  EXPECT_FALSE(bare.html.has_value());
}

// Giving an option twice is an error even if both values agree, and names cannot be shortened. In
// "--receipt --key k" the second option is not swallowed as the value of the first.
TEST(CliParseTest, RejectsMalformedCommandLines) {
  const struct {
    Words words;
    std::string error;
  } cases[] = {
      {with(kNewRequired, {"--out", "again.json"}), "error: option '--out <FILE>' was given more than once"},
      {with(kNewRequired, {"--retention-days=3", "--retention-days=3"}),
       "error: option '--retention-days <RETENTION_DAYS>' was given more than once"},
      {{"verify", "r", "--json", "--json"}, "error: option '--json' was given more than once"},
      {{"prune", "--dir", "d", "--older-than", "1", "--confirm", "--confirm"},
       "error: option '--confirm' was given more than once"},
      {{"seal", "--receipt"}, "error: option '--receipt <RECEIPT>' needs a value"},
      {{"seal", "--receipt", "--key", "k"}, "error: option '--receipt <RECEIPT>' needs a value"},
      {{"seal", "--receipt", "r", "--force"}, "error: unknown option '--force'"},
      {{"seal", "--receipt", "r", "-k"}, "error: unknown option '-k'"},
      {{"seal", "--rec", "r"}, "error: unknown option '--rec'"},
      {{"new", "-V"}, "error: unknown option '-V'"},
      {{"demo", "extra"}, "error: unexpected argument 'extra'"},
      {{"demo", "--json"}, "error: unknown option '--json'"},
      {{"deploy"}, "error: unknown command 'deploy'"},
      {{"--out", "r"}, "error: unknown option '--out'"},
      {{"--"}, "error: a command is required"},
      {{"help", "deploy"}, "error: unknown command 'deploy'"},
      {{"help", "new", "run"}, "error: unexpected argument 'run'"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& w : c.words) joined += " " + w;
    // The words are joined for the trace because the cases have no names of their own.
    SCOPED_TRACE(joined);
    EXPECT_EQ(usage_error(c.words), c.error);
  }
}

TEST(CliParseTest, DemoTakesNothing) {
  // The helper does the checking: it records a failure unless the parse gives this command. The
  // returned record has nothing in it to compare.
  parsed<DemoArgs>({"demo"});
}

TEST(CliHelpTest, NoArgumentsShowsTopLevelHelpOnStandardError) {
  ParseExit exit = parse_exit({});
  // Help that nobody asked for counts as a usage error. Its status and stream keep a script from
  // taking a bare call for success.
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.stream, OutputStream::kStderr);
  EXPECT_TRUE(exit.text.starts_with("Create portable, signed evidence for automated actions\n\nUsage: vouchtrail "
                                    "<COMMAND>\n"))
      << exit.text;
}

TEST(CliHelpTest, ShortAndLongTopLevelHelpDifferOnlyInTheAbout) {
  ParseExit short_help = parse_exit({"-h"});
  ParseExit long_help = parse_exit({"--help"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.stream, OutputStream::kStdout);
  // The whole text is compared, so a new command has to be added here in its place, with its
  // description in the same column.
  EXPECT_EQ(short_help.text,
            "Create portable, signed evidence for automated actions\n"
            "\n"
            "Usage: vouchtrail <COMMAND>\n"
            "\n"
            "Commands:\n"
            "  demo    Create and verify a realistic sample receipt in a new temporary directory\n"
            "  new     Start an open receipt and generate its separate Ed25519 key\n"
            "  record  Append a structured event declared by an integration\n"
            "  run     Execute a command and append its captured result\n"
            "  seal    Lock and sign a non-empty receipt; optionally emit readable HTML\n"
            "  verify  Verify a signed JSON or HTML receipt offline\n"
            "  prune   List or delete expired receipt JSON files under a directory\n"
            "  keygen  Generate an Ed25519 key file to seal receipts with\n"
            "  render  Write the readable HTML page of a sealed receipt\n"
      "  show    Print a receipt for a person to read, under its verification verdict\n"
            "  attest  Export a sealed receipt as an in-toto attestation signed with its key\n"
            "  help    Print this help or the help of the given command\n"
            "\n"
            "Options:\n"
            "  -h, --help     Print help ('--help' shows more)\n"
            "  -V, --version  Print version\n");
  // Only the beginning is compared. Below the longer description, this test does not look at the
  // long form.
  EXPECT_TRUE(long_help.text.starts_with(
      "Create hash-chained JSON/HTML receipts that record declared authorization, scope, commands, inputs, "
      "outputs, and artifact hashes. Verification is offline. Signatures prove bundle integrity, not identity, "
      "intent, or correctness.\n\nUsage: vouchtrail <COMMAND>\n"))
      << long_help.text;
  // The help command gives the long form, not the short one.
  EXPECT_EQ(parse_exit({"help"}).text, long_help.text);
}

TEST(CliHelpTest, VersionIsTopLevelOnly) {
  for (const char* flag : {"-V", "--version"}) {
    ParseExit exit = parse_exit({flag});
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.stream, OutputStream::kStdout);
    EXPECT_EQ(exit.text, "vouchtrail 0.1.0\n");
  }
  // After a subcommand the version option is unknown, like any other option the subcommand does
  // not define.
  EXPECT_EQ(usage_error({"run", "--version"}), "error: unknown option '--version'");
}

TEST(CliHelpTest, SubcommandHelpListsOptionsDefaultsAndHelpTexts) {
  ParseExit exit = parse_exit({"record", "--help"});
  EXPECT_EQ(exit.status, 0);
  // Required options carry no mark in the list and are recognised by the usage line. The column of
  // defaults starts after the longest option, "--exit-code <EXIT_CODE>", so a longer option would
  // shift every line.
  EXPECT_EQ(exit.text,
            "Append a structured event declared by an integration\n"
            "\n"
            "Usage: vouchtrail record [OPTIONS] --receipt <RECEIPT> --tool <TOOL>\n"
            "\n"
            "Options:\n"
            "      --receipt <RECEIPT>\n"
            "      --kind <KIND>            [default: tool]\n"
            "      --tool <TOOL>\n"
            "      --input-json <JSON>      [default: null]\n"
            "      --output-json <JSON>     [default: null]\n"
            "      --exit-code <EXIT_CODE>\n"
            "      --artifact <FILE>\n"
            "      --redact <LITERAL>\n"
            "  -h, --help                   Print help\n");
  // A subcommand has a single form of help, so its three spellings must give the same text.
  EXPECT_EQ(parse_exit({"help", "record"}).text, exit.text);
  EXPECT_EQ(parse_exit({"record", "-h"}).text, exit.text);
  // Help wins over missing required options, but not over an earlier error.
  EXPECT_EQ(parse_exit({"record", "--kind", "x", "-h"}).text, exit.text);
  // Words are read from left to right, and the unknown option is met before the request for help.
  EXPECT_EQ(usage_error({"record", "--bogus", "-h"}), "error: unknown option '--bogus'");
}

// The words [OPTIONS] appear only where something optional exists beyond help. That is why
// "keygen" and "render", whose options are all required, go without them.
TEST(CliHelpTest, UsageLinesShowPositionalsAndTheRunSeparator) {
  const struct {
    std::string command;
    std::string usage;
  } cases[] = {
      {"demo", "Usage: vouchtrail demo"},
      {"new",
       "Usage: vouchtrail new [OPTIONS] --out <FILE> --actor <ACTOR> --authorization <AUTHORIZATION> "
       "--summary <SUMMARY>"},
      {"run", "Usage: vouchtrail run [OPTIONS] --receipt <RECEIPT> -- <COMMAND>..."},
      {"seal", "Usage: vouchtrail seal [OPTIONS] --receipt <RECEIPT>"},
      {"verify", "Usage: vouchtrail verify [OPTIONS] <RECEIPT_JSON_OR_HTML>..."},
      {"show", "Usage: vouchtrail show [OPTIONS] <RECEIPT>"},
      {"prune", "Usage: vouchtrail prune [OPTIONS] --dir <DIR> --older-than <OLDER_THAN>"},
      {"keygen", "Usage: vouchtrail keygen --out <FILE>"},
      {"render", "Usage: vouchtrail render --receipt <RECEIPT> --html <FILE>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string text = parse_exit({"help", c.command}).text;
    // The blank line before and the line break after pin the whole line. Without the line break,
    // the expected "demo" usage would also match one that goes on with [OPTIONS].
    EXPECT_NE(text.find("\n\n" + c.usage + "\n"), std::string::npos) << text;
  }
}

TEST(CliHelpTest, OptionHelpTextsAppearBesideTheirOptions) {
  std::string prune = parse_exit({"prune", "--help"}).text;
  // The run of spaces is part of the comparison, so the descriptions have to line up in one
  // column.
  EXPECT_NE(prune.find("      --dry-run                  List matching receipts without deleting them\n"),
            std::string::npos)
      << prune;
  // The text tells users that deletion takes the per-receipt keys as well, so it must keep saying
  // so.
  EXPECT_NE(prune.find("      --confirm                  Required to delete matching receipts and their "
                       "per-receipt keys\n"),
            std::string::npos)
      << prune;
  std::string new_help = parse_exit({"new", "--help"}).text;
  // The column is wider here than in the help of "prune", because each command aligns to its own
  // longest option.
  EXPECT_NE(new_help.find("      --retention-days <RETENTION_DAYS>  [default: 30]\n"), std::string::npos) << new_help;
  EXPECT_NE(new_help.find("      --key <FILE>                       Key destination; defaults to <receipt>.key\n"),
            std::string::npos)
      << new_help;
}

TEST(CliHelpTest, UsageShowsTheProgramsFileName) {
  // The parser is called directly because the shared helper fixes the program name. The directory
  // is dropped, so "./bin/renamed-vt" appears as "renamed-vt" in both the usage line and the
  // closing hint.
  ParseExit exit = std::get<ParseExit>(parse_command_line({"./bin/renamed-vt", "seal"}));
  EXPECT_EQ(exit.text,
            "error: missing required argument '--receipt <RECEIPT>'\n"
            "\n"
            "Usage: renamed-vt seal [OPTIONS] --receipt <RECEIPT>\n"
            "\n"
            "Run 'renamed-vt seal --help' for more information.\n");
  // The version names the program itself, whatever file it was started from.
  EXPECT_EQ(std::get<ParseExit>(parse_command_line({"./bin/renamed-vt", "-V"})).text, "vouchtrail 0.1.0\n");
}

}  // namespace
}  // namespace vt::cli
