/*
 * Runs the vouchtrail program's prune command against temporary directories and checks its exit
 * status, both output streams and which files are left. Receipts are built through the library,
 * stamped with a chosen creation time and written to disk before the program is started on them.
 * Most of those times are derived from the current clock, so they keep a margin from the age
 * limit. The order of a directory walk is unspecified, so tests that expect several lines compare
 * them sorted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "integrity/lifecycle.h"
#include "main/e2e_util.h"
#include "support/fakes.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

// Begins with the space after the number and ends with the newline, so an ends_with check also
// proves that the count is the last line printed.
constexpr const char* kCountSuffix = " expired receipt(s) matched\n";

// RFC 3339 text for `time` shifted into the given UTC offset (in hours).
std::string rfc3339(std::chrono::sys_seconds time, int offset_hours = 0) {
  namespace chrono = std::chrono;
  // Shifting the time and then writing the matching offset names the same instant: 12:00:00 with
  // offset 2 becomes 14:00:00+02:00. The shift can cross midnight, so the date is taken from the
  // shifted time.
  chrono::sys_seconds local = time + chrono::hours(offset_hours);
  auto day = chrono::floor<chrono::days>(local);
  chrono::year_month_day date{day};
  chrono::hh_mm_ss<chrono::seconds> clock{local - day};
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  if (offset_hours == 0) return std::string(text) + "Z";
  char offset[24];
  // The sign is printed apart from the digits, so the hours go in as a magnitude: -2 gives -02:00.
  std::snprintf(offset, sizeof offset, "%c%02d:00", offset_hours < 0 ? '-' : '+',
                offset_hours < 0 ? -offset_hours : offset_hours);
  return std::string(text) + offset;
}

// Cut to whole seconds because rfc3339 writes no fraction. The program reads the clock later than
// this does, so a time right at the limit would make a fragile test.
std::chrono::sys_seconds days_ago(int days) {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
         std::chrono::days(days);
}

// The receipt's created_at is overwritten as plain text after creation, which lets callers store
// malformed times too. A failed ASSERT returns from this helper alone; the calling test goes on.
void write_receipt_created(const std::string& path, const std::string& created_at) {
  auto receipt = integrity::create_receipt({"s", "a@h", "auth", {}}, {30, true, {}}, test::any_clock());
  ASSERT_TRUE(receipt.ok());
  receipt.value().created_at = created_at;
  Status written = format::write_receipt(path, receipt.value());
  ASSERT_TRUE(written.ok()) << written.error().message;
}

RunResult prune(const std::string& dir, std::vector<std::string> flags, int older_than = 30) {
  std::vector<std::string> args{"prune", "--dir", dir, "--older-than", std::to_string(older_than)};
  args.insert(args.end(), flags.begin(), flags.end());
  return test::run_vouchtrail(args);
}

// Digits sort before lower-case letters, so the count line comes first in the result although the
// program prints it last. Sorting hides that position, hence the separate ends_with checks.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The directory does not exist, so getting this error rather than a read error shows that the
// flags are checked first.
TEST(PruneCommandTest, RefusesWithoutDryRunOrConfirmBeforeReadingTheDirectory) {
  TempDir dir;
  RunResult result = prune(dir.file("missing"), {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: refusing to delete without --confirm; use --dry-run to inspect matches\n");
}

// a (old, with key) and sub/c (old, no key) match; b is recent; notes.json
// is no receipt name; bad.receipt.json is not a receipt and is skipped.
class PruneTreeTest : public ::testing::Test {
 protected:
  // With the default limit of 30 days, ages 40 and 31 match and age 0 does not. The key file holds
  // just {}, so its removal cannot depend on it being a usable key.
  void SetUp() override {
    fs::create_directory(dir_.file("sub"));
    write_receipt_created(dir_.file("a.receipt.json"), rfc3339(days_ago(40)));
    test::write_file(dir_.file("a.receipt.json.key"), "{}");
    write_receipt_created(dir_.file("b.receipt.json"), rfc3339(days_ago(0)));
    write_receipt_created(dir_.file("sub/c.receipt.json"), rfc3339(days_ago(31)));
    test::write_file(dir_.file("bad.receipt.json"), "not json");
    test::write_file(dir_.file("notes.json"), "{}");
  }
  // With a trailing "/": candidate paths still carry exactly one.
  std::string dir_arg() const { return dir_.path() + "/"; }

  // GoogleTest builds a new fixture for each test, so files deleted by one test are present again
  // in the next.
  TempDir dir_;
};

// Given both flags, --dry-run wins: the lines say "would delete" and the files stay.
TEST_F(PruneTreeTest, DryRunWithConfirmListsAndDeletesNothing) {
  RunResult result = prune(dir_arg(), {"--dry-run", "--confirm"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(sorted_lines(result.out),
            (std::vector<std::string>{"2 expired receipt(s) matched",
                                      "would delete " + dir_.file("a.receipt.json"),
                                      "would delete " + dir_.file("sub/c.receipt.json")}));
  EXPECT_TRUE(result.out.ends_with(std::string("2") + kCountSuffix));
  // A file that has a receipt name but does not parse is reported on standard error; the walk goes
  // on and the status stays 0.
  EXPECT_EQ(result.err, "skip " + dir_.file("bad.receipt.json") +
                            ": invalid receipt JSON: expected ident at line 1 column 2\n");
  for (const char* name : {"a.receipt.json", "a.receipt.json.key", "sub/c.receipt.json"}) {
    EXPECT_TRUE(test::file_exists(dir_.file(name))) << name;
  }
}

TEST_F(PruneTreeTest, ConfirmDeletesMatchesAndTheirKeysOnly) {
  RunResult result = prune(dir_arg(), {"--confirm"});
  EXPECT_EQ(result.status, 0);
  // The key's removal gets no line of its own and does not raise the count.
  EXPECT_EQ(sorted_lines(result.out),
            (std::vector<std::string>{"2 expired receipt(s) matched",
                                      "deleted " + dir_.file("a.receipt.json"),
                                      "deleted " + dir_.file("sub/c.receipt.json")}));
  EXPECT_TRUE(result.out.ends_with(std::string("2") + kCountSuffix));
  for (const char* name : {"a.receipt.json", "a.receipt.json.key", "sub/c.receipt.json"}) {
    EXPECT_FALSE(test::file_exists(dir_.file(name))) << name;
  }
  // The directory sub stays even though its one receipt is gone.
  for (const char* name : {"b.receipt.json", "bad.receipt.json", "notes.json", "sub"}) {
    EXPECT_TRUE(test::file_exists(dir_.file(name))) << name;
  }
}

// Each receipt sits an hour on one side of the one-day cutoff in UTC and on
// the other side if its offset were ignored.
TEST(PruneCommandTest, ComparesCreationTimeInUtc) {
  struct Case {
    const char* name;
    std::string created_at;
    bool matches;
  };
  // Taken once, before the runs, while the program works out its own slightly later cutoff. The
  // hour of margin in the cases absorbs that difference.
  auto cutoff = days_ago(1);
  // With a cutoff of 12:00Z, the first case is 11:00Z written as 13:00+02:00, which looks too
  // recent if the offset is dropped. The second is 13:00Z written as 11:00-02:00, which would look
  // expired. Index 19 is just past the seconds, so the third ends in ".5Z".
  const std::vector<Case> cases = {
      {"east of UTC, expired", rfc3339(cutoff - std::chrono::hours(1), 2), true},
      {"west of UTC, not expired", rfc3339(cutoff + std::chrono::hours(1), -2), false},
      {"fraction of a second", rfc3339(cutoff - std::chrono::hours(1)).insert(19, ".5"), true},
      {"fixed old date with offset", "2020-01-01T00:00:00+02:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_receipt_created(dir.file("r.receipt.json"), c.created_at);
    RunResult result = prune(dir.path(), {"--dry-run"}, 1);
    EXPECT_EQ(result.status, 0);
    std::string listed = c.matches ? "would delete " + dir.file("r.receipt.json") + "\n" : "";
    EXPECT_EQ(result.out, listed + (c.matches ? "1" : "0") + kCountSuffix);
  }
}

// Unlike a file that is not JSON, which is skipped, a receipt that loads but has an unreadable
// creation time stops the whole command with status 1.
TEST(PruneCommandTest, InvalidCreationTimeEndsTheCommand) {
  struct Case {
    std::string created_at;
    std::string description;
  };
  // In order: text that stops after the date, a wrong separator, a month beyond 12, and an extra
  // character after a complete time.
  const std::vector<Case> cases = {
      {"2020-01-01", "premature end of input"},
      {"2020-01-01X00:00:00Z", "input contains invalid characters"},
      {"2020-13-01T00:00:00Z", "input is out of range"},
      {"2020-01-01T00:00:00Z!", "trailing input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created_at);
    TempDir dir;
    write_receipt_created(dir.file("r.receipt.json"), c.created_at);
    // The years are all 2020, so with --confirm a lenient reading of the time would delete the
    // file and fail the check below.
    RunResult result = prune(dir.path(), {"--confirm"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: invalid created_at: " + c.description + "\n");
    EXPECT_TRUE(test::file_exists(dir.file("r.receipt.json")));
  }
}

TEST(PruneCommandTest, EmptyAndUnreadableDirectories) {
  TempDir dir;
  RunResult empty = prune(dir.path(), {"--confirm"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, std::string("0") + kCountSuffix);
  EXPECT_EQ(empty.err, "");

  // --dry-run satisfies the flag check, so this error comes from reading the directory. A missing
  // directory is a failure, an empty one is not.
  RunResult missing = prune(dir.file("gone"), {"--dry-run"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "error: could not read " + dir.file("gone") + ": No such file or directory (os error 2)\n");
}

// Links are followed, so a link back to its own directory repeats the
// walk until the system refuses to resolve the path; the walk still ends.
TEST(PruneCommandTest, EntersEachDirectoryOnceHoweverManyLinksLeadThere) {
  TempDir dir;
  fs::create_directory(dir.file("d"));
  write_receipt_created(dir.file("d/r.receipt.json"), rfc3339(days_ago(40)));
  // Both a and b lead back to d, and up leads to its parent, which contains d again. Two
  // self-links double the possible paths at each level, so following each path separately would
  // grow exponentially.
  fs::create_directory_symlink(".", dir.file("d/a"));
  fs::create_directory_symlink(".", dir.file("d/b"));
  fs::create_directory_symlink("..", dir.file("d/up"));
  // The name looks like a receipt but the target is absent, so it is reported as skipped and left
  // out of the count.
  fs::create_symlink("nowhere", dir.file("d/dangling.receipt.json"));

  RunResult result = prune(dir.file("d"), {"--dry-run"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(sorted_lines(result.out),
            (std::vector<std::string>{"1 expired receipt(s) matched", "would delete " + dir.file("d/r.receipt.json")}));
  EXPECT_EQ(result.err, "skip " + dir.file("d/dangling.receipt.json") + ": could not read " +
                            dir.file("d/dangling.receipt.json") + ": " + test::kMissingFile + "\n");
  EXPECT_TRUE(test::file_exists(dir.file("d/r.receipt.json")));
}

}  // namespace
}  // namespace vt
