/*
 * Runs the demo subcommand as a child process under different TMPDIR settings and checks both what
 * it prints and what it leaves on disk. The directory name differs from run to run, so
 * demo_directory_of first recovers it from the output, and that path then leads to the file
 * listing, the receipt and the verify commands. The receipt is judged twice, by the program's own
 * verify subcommand and by the format and integrity code called in this process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "integrity/verify.h"
#include "main/e2e_util.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::TempDir;

// A final newline adds no empty entry: "a\nb\n" gives two lines, which is why complete demo output
// counts as four.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Directory iteration has no fixed order, so a set lets the callers compare whole listings.
// Subdirectories are not entered.
std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The printed directory, or "" when the output is not the four lines that
// follow from it.
std::string demo_directory_of(const RunResult& result) {
  std::vector<std::string> lines = lines_of(result.out);
  const std::string prefix = "Demo receipt created in ";
  // The size test comes first so that lines[0] is not read when the output is empty. ADD_FAILURE
  // does not stop the calling test, which goes on with "".
  if (lines.size() != 4 || !lines[0].starts_with(prefix)) {
    ADD_FAILURE() << "unexpected output: " << result.out;
    return "";
  }
  std::string directory = lines[0].substr(prefix.size());
  std::string receipt = directory + "/docs-deployment.receipt.json";
  // Rebuilds the entire output from its one varying part, so order, spacing and the last newline
  // are all checked. A mismatch is recorded, but the directory is still returned.
  EXPECT_EQ(result.out, "Demo receipt created in " + directory + "\nJSON: " + receipt +
                            "\nHTML: " + directory + "/docs-deployment.receipt.html\n" +
                            "Verify: vouchtrail verify " + receipt + " --json\n");
  return directory;
}

// Runs the verify command the demo printed (its words checked above), and
// the text form on the page beside the receipt.
void expect_verifies(const std::string& directory, const RunOptions& opts) {
  // Needs the options the demo ran with: when TMPDIR is empty the printed directory is relative
  // and resolves only from the same working directory.
  RunResult json =
      test::run_vouchtrail({"verify", directory + "/docs-deployment.receipt.json", "--json"}, opts);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(json.out.starts_with("{\"valid\":true,")) << json.out;
  // The comma after the number keeps a count such as 20 from matching.
  EXPECT_NE(json.out.find("\"event_count\":2,"), std::string::npos) << json.out;

  RunResult page = test::run_vouchtrail({"verify", directory + "/docs-deployment.receipt.html"}, opts);
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(page.out.starts_with("VALID  vt_")) << page.out;
  EXPECT_NE(page.out.find("\n       2 events · "), std::string::npos) << page.out;
}

TEST(DemoCommandTest, WritesSealedSampleUnderTmpdir) {
  struct Case {
    const char* name;
    std::optional<std::string> tmpdir;  // unset when absent
    std::string base;                   // what the printed directory starts with
  };
  TempDir work;
  // The first two rows share a base because a trailing slash in TMPDIR must not be doubled. An
  // empty TMPDIR counts as set and gives a relative directory, while only an absent one falls back
  // to /tmp.
  const std::vector<Case> cases = {
      {"set", work.path(), work.path() + "/"},
      {"set with trailing slash", work.path() + "/", work.path() + "/"},
      {"set but empty", "", ""},
      {"unset", std::nullopt, "/tmp/"},
  };
  const std::regex name_form("vouchtrail-demo-[0-9]+-[0-9]+");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions opts;
    opts.cwd = work.path();
    if (c.tmpdir) {
      opts.set_env.emplace_back("TMPDIR", *c.tmpdir);
    } else {
      // Removed explicitly, so that a TMPDIR in the environment of the test run cannot decide this
      // case.
      opts.unset_env.push_back("TMPDIR");
    }
    RunResult result = test::run_vouchtrail({"demo"}, opts);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string directory = demo_directory_of(result);
    ASSERT_TRUE(directory.starts_with(c.base)) << directory;
    // regex_match has to cover the whole remainder, so a doubled slash after the base or a further
    // path component fails here.
    EXPECT_TRUE(std::regex_match(directory.substr(c.base.size()), name_form)) << directory;

    // A relative directory lies in the working directory.
    fs::path on_disk = fs::path(work.path()) / directory;
    // Joining with an absolute right-hand side drops the left one, so on_disk is correct for the
    // absolute cases as well.
    EXPECT_EQ(names_in(on_disk),
              (std::set<std::string>{"release-notes.txt", "docs-deployment.receipt.json",
                                     "docs-deployment.receipt.json.key",
                                     "docs-deployment.receipt.html"}));
    expect_verifies(directory, opts);
    // This directory lies under /tmp, outside work, so it is removed here, once verify has read
    // its files.
    if (!c.tmpdir) fs::remove_all(on_disk);
  }
}

TEST(DemoCommandTest, SampleReceiptHoldsTheTwoEvents) {
  TempDir work;
  // Only TMPDIR is set; the printed path starts with it, so this process can open the files
  // without sharing a working directory.
  RunResult result = test::run_vouchtrail({"demo"}, RunOptions{{}, {{"TMPDIR", work.path()}}, {}});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string directory = demo_directory_of(result);
  EXPECT_EQ(test::read_file(directory + "/release-notes.txt"),
            "Documentation deployment completed\n");

  auto receipt = format::load_receipt(directory + "/docs-deployment.receipt.json");
  ASSERT_TRUE(receipt.ok()) << receipt.error().message;
  EXPECT_EQ(receipt.value().state, format::ReceiptState::kSealed);
  ASSERT_EQ(receipt.value().events.size(), 2u);
  EXPECT_EQ(receipt.value().events[0].tool, "policy-gate");
  const format::Event& build = receipt.value().events[1];
  EXPECT_EQ(build.sequence, 2u);
  EXPECT_EQ(build.kind, "command");
  EXPECT_EQ(build.command, (std::vector<std::string>{"npm", "run", "build"}));
  // The size is that of the text checked above: 34 characters and a newline make 35. The digest
  // belongs to the same bytes, so a change to the notes changes both values. The path is recorded
  // with the run's own directory and must be built here.
  EXPECT_EQ(build.artifacts,
            (std::vector<format::Artifact>{
                {directory + "/release-notes.txt",
                 "5e70384ee32880d76a8b3d2b7e3bd276ff5c2ac55713fc6d686d1bcb79ff4741", 35}}));
  integrity::VerificationReport report = integrity::verify_receipt(receipt.value());
  EXPECT_TRUE(report.valid) << report.message;
  EXPECT_EQ(report.event_count, 2u);

  // A second run in the same place gets a directory of its own.
  RunResult again = test::run_vouchtrail({"demo"}, RunOptions{{}, {{"TMPDIR", work.path()}}, {}});
  ASSERT_EQ(again.status, 0) << again.err;
  // An unreadable second output would return "" and differ as well, but demo_directory_of has then
  // already failed the test.
  EXPECT_NE(demo_directory_of(again), directory);
}

TEST(DemoCommandTest, MissingTmpdirFailsAndCreatesNothing) {
  TempDir work;
  std::string missing = work.file("absent");
  // The path is named but not created, so the demo has to report the missing parent instead of
  // making it.
  RunResult result = test::run_vouchtrail({"demo"}, RunOptions{{}, {{"TMPDIR", missing}}, {}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: could not create demo directory: No such file or directory (os error 2)\n");
  // Listing the parent shows that neither the absent directory nor a stray file appeared.
  EXPECT_TRUE(names_in(work.path()).empty());
}

}  // namespace
}  // namespace vt
