/*
 * Runs the built command-line program as a child process and compares its exit status, standard
 * output and standard error with expected text. The first two tests check the runner itself
 * against /bin/sh, because the later assertions rely on both streams being captured apart and in
 * full. The rest pin one convention: status 0 with the requested text on standard output, 2 for
 * usage errors and 1 for a command that fails, with both kinds of error on standard error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/e2e_util.h"

namespace vt::test {
namespace {

// Opens the help printed when no arguments are given; the text for --help opens differently, so
// this constant cannot serve both.
constexpr const char* kTopAbout = "Create portable, signed evidence for automated actions\n";

TEST(E2eUtilTest, CapturesBothStreamsStatusEnvironmentAndDirectory) {
  TempDir dir;
  RunOptions opts;
  opts.cwd = dir.path();
  opts.set_env = {{"VT_PROBE", "x"}};
  RunResult r = run_program("/bin/sh", {"-c", "printf out; printf \"$VT_PROBE\" >&2; pwd >&2; exit 3"}, opts);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "out");
  // printf adds no newline, so the variable's value and the directory share one line, and the only
  // newline comes from pwd.
  EXPECT_EQ(r.err, "x" + dir.path() + "\n");
}

TEST(E2eUtilTest, DrainsLargeOutputOnBothStreams) {
  // Far more than a pipe holds on either stream: reading one to its end
  // before the other would never finish.
  RunResult r = run_program("/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; "
                                              "head -c 300000 /dev/zero"});
  EXPECT_EQ(r.status, 0);
  // Standard output gets 300000 bytes on each side of the standard error block, so the reader has
  // to come back to it.
  EXPECT_EQ(r.out.size(), 600000u);
  EXPECT_EQ(r.err.size(), 300000u);
}

TEST(E2eCliTest, NoArgumentsPrintsHelpOnStandardErrorWithStatusTwo) {
  RunResult r = run_vouchtrail({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(kTopAbout)) << r.err;
  EXPECT_NE(r.err.find("\nCommands:\n  demo "), std::string::npos) << r.err;
}

TEST(E2eCliTest, VersionGoesToStandardOutput) {
  for (const char* flag : {"--version", "-V"}) {
    RunResult r = run_vouchtrail({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vouchtrail 0.1.0\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(E2eCliTest, HelpForASubcommandGoesToStandardOutput) {
  RunResult r = run_vouchtrail({"help", "new"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Start an open receipt and generate its separate Ed25519 key\n\n"
                                "Usage: vouchtrail new [OPTIONS] --out <FILE> --actor <ACTOR> "
                                "--authorization <AUTHORIZATION> --summary <SUMMARY>\n"))
      << r.out;
  EXPECT_EQ(run_vouchtrail({"new", "--help"}).out, r.out);
  RunResult top = run_vouchtrail({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_TRUE(top.out.starts_with("Create hash-chained JSON/HTML receipts")) << top.out;
}

TEST(E2eCliTest, UsageErrorWritesOnlyToStandardErrorWithStatusTwo) {
  TempDir dir;
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  // 3651 is one past the upper bound and the other options are valid, so only the range check can
  // fail. The relative r.json would land in the temporary directory, where the emptiness check
  // would find it.
  RunResult r = run_vouchtrail({"new", "--out", "r.json", "--actor", "ci", "--authorization", "a", "--summary", "s",
                                "--retention-days", "3651"},
                               in_dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: invalid value '3651' for '--retention-days <RETENTION_DAYS>': must be between 1 and 3650\n"
            "\n"
            "Usage: vouchtrail new [OPTIONS] --out <FILE> --actor <ACTOR> --authorization <AUTHORIZATION> "
            "--summary <SUMMARY>\n"
            "\n"
            "Run 'vouchtrail new --help' for more information.\n");
  // Rejected before any command ran: nothing was written.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(E2eCliTest, RawArgumentBytesReachTheParser) {
  // The byte FF never occurs in UTF-8, so the message shows U+FFFD (EF BF BD) in its place. Status
  // 2 places the refusal in argument parsing, so no receipt has to exist.
  RunResult text = run_vouchtrail({"record", "--receipt", "r.json", "--tool", "t\xFF"});
  EXPECT_EQ(text.status, 2);
  EXPECT_TRUE(text.err.starts_with("error: invalid value 't\xEF\xBF\xBD' for '--tool <TOOL>': not valid UTF-8\n"))
      << text.err;
}

TEST(E2eCliTest, UsageLineNamesTheProgramFileAsInvoked) {
  TempDir dir;
  std::string link = dir.file("vt-renamed");
  std::filesystem::create_symlink(VT_BINARY, link);
  // Leaving out the required receipt forces a usage line, which must show the link's file name
  // without its directory.
  RunResult r = run_program(link, {"verify"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\nUsage: vt-renamed verify [OPTIONS] <RECEIPT_JSON_OR_HTML>...\n"), std::string::npos) << r.err;
}

TEST(E2eCliTest, FailingCommandPrintsOneErrorLineWithStatusOne) {
  TempDir dir;
  RunResult r = run_vouchtrail({"seal", "--receipt", dir.file("missing.json")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
  // The first newline being the last character means exactly one line. Empty output would pass
  // this too, since both sides become npos, so the prefix check above is needed.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
}  // namespace vt::test
