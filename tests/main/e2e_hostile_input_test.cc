// Inputs a careless or hostile user can hand the program: special files as
// artifacts, endless files as receipts, a full disk, path bytes that are not
// UTF-8, links where the page goes. None of them may hang, crash, write
// through a link or leave half-made files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "main/e2e_util.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::expect_failure;

// Runs vouchtrail inside `dir`, so relative paths appear in output as given.
RunResult vt_in(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions opts;
  opts.cwd = dir.path();
  return test::run_vouchtrail(args, opts);
}

// Runs vouchtrail inside `dir` through a shell that first applies `limits`
// (ulimit words; sh counts file sizes in 512-byte blocks); a write past the
// file-size limit then fails with EFBIG as a full disk would fail it with
// ENOSPC.
RunResult vt_limited(const TempDir& dir, const std::string& limits, const std::vector<std::string>& args) {
  std::vector<std::string> words{"-c", limits + "; trap '' XFSZ; exec \"$0\" \"$@\"", VT_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  RunOptions opts;
  opts.cwd = dir.path();
  return test::run_program("/bin/sh", words, opts);
}

std::vector<std::string> new_args(const std::string& out) {
  return {"new", "--out", out, "--actor", "ci", "--authorization", "ticket 7", "--summary", "Deploy docs"};
}

std::vector<std::string> record_args(std::vector<std::string> more = {}) {
  std::vector<std::string> args{"record", "--receipt", "r.json", "--tool", "t"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(HostileInputTest, SpecialFilesAreRefusedAsArtifactsAtOnce) {
  TempDir dir;
  ASSERT_EQ(vt_in(dir, new_args("r.json")).status, 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  const std::string before = test::read_file(dir.file("r.json"));
  struct Case {
    std::string artifact;
    std::string message;
  };
  const Case cases[] = {
      {"fifo", "could not read artifact fifo: not a regular file"},
      {"/dev/zero", "could not read artifact /dev/zero: not a regular file"},
      {"/dev/null", "could not read artifact /dev/null: not a regular file"},
      // A directory keeps its message: it opens, and its first read fails.
      {"folder", "could not hash artifact folder: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.artifact);
    expect_failure(vt_in(dir, record_args({"--artifact", c.artifact})), c.message);
    EXPECT_EQ(test::read_file(dir.file("r.json")), before);
  }
  // A link to a regular file is followed.
  test::write_file(dir.file("notes.txt"), "abc");
  fs::create_symlink("notes.txt", dir.file("link"));
  EXPECT_EQ(vt_in(dir, record_args({"--artifact", "link"})).status, 0);
}

TEST(HostileInputTest, EndlessOrOversizedReceiptsFailWithoutExhaustingMemory) {
  TempDir dir;
  // Read up to the limit (2 GiB) and no further.
  expect_failure(vt_in(dir, {"verify", "--json", "/dev/zero"}),
                 "could not read /dev/zero: File too large (os error 27)");
}

TEST(HostileInputTest, AFailedWriteLeavesTheOldReceiptAndNoTemporary) {
  TempDir dir;
  ASSERT_EQ(vt_in(dir, new_args("r.json")).status, 0);
  const std::string before = test::read_file(dir.file("r.json"));
  // The receipt (about 1 KB) grows past a 2 KB file-size limit with this event.
  const std::string big_input = "\"" + std::string(4000, 'x') + "\"";
  RunResult r = vt_limited(dir, "ulimit -f 4", record_args({"--input-json", big_input}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: could not write r.json: File too large (os error 27)\n");
  EXPECT_EQ(test::read_file(dir.file("r.json")), before);
  EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"r.json", "r.json.key"}));
}

TEST(HostileInputTest, KeyPathIsBuiltFromThePathBytes) {
  TempDir dir;
  const std::string raw_dir = "d\xFF";
  const std::string shown_dir = "d\uFFFD";
  fs::create_directory(dir.file(raw_dir));
  fs::create_directory(dir.file(shown_dir));
  RunResult created = vt_in(dir, new_args(raw_dir + "/r.receipt.json"));
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("Protected signing key " + shown_dir + "/r.receipt.json.key\n"), std::string::npos);
  EXPECT_EQ(test::names_in(dir.file(raw_dir)), (std::vector<std::string>{"r.receipt.json", "r.receipt.json.key"}));
  EXPECT_EQ(test::names_in(dir.file(shown_dir)), std::vector<std::string>{});

  // The receipt under the U+FFFD-named directory keeps its own key when the
  // other one is pruned.
  ASSERT_EQ(vt_in(dir, new_args(shown_dir + "/r.receipt.json")).status, 0);
  const std::string old = test::read_file(dir.file(raw_dir + "/r.receipt.json"));
  format::Receipt receipt = test::load(dir.file(raw_dir + "/r.receipt.json"));
  receipt.created_at = "2000-01-01T00:00:00Z";
  ASSERT_TRUE(format::write_receipt(dir.file(raw_dir + "/r.receipt.json"), receipt).ok());
  RunResult pruned = vt_in(dir, {"prune", "--dir", raw_dir, "--older-than", "30", "--confirm"});
  ASSERT_EQ(pruned.status, 0) << pruned.err;
  EXPECT_EQ(pruned.out, "deleted " + shown_dir + "/r.receipt.json\n1 expired receipt(s) matched\n");
  EXPECT_EQ(test::names_in(dir.file(raw_dir)), std::vector<std::string>{});
  EXPECT_EQ(test::names_in(dir.file(shown_dir)), (std::vector<std::string>{"r.receipt.json", "r.receipt.json.key"}));
}

TEST(HostileInputTest, ThePageReplacesALinkInsteadOfWritingThroughIt) {
  TempDir dir;
  ASSERT_EQ(vt_in(dir, new_args("r.json")).status, 0);
  ASSERT_EQ(vt_in(dir, record_args()).status, 0);
  test::write_file(dir.file("other.txt"), "keep me");
  fs::create_symlink("other.txt", dir.file("page.html"));

  RunResult sealed = vt_in(dir, {"seal", "--receipt", "r.json", "--html", "page.html"});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(test::read_file(dir.file("other.txt")), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir.file("page.html")));
  EXPECT_TRUE(test::read_file(dir.file("page.html")).starts_with("<!doctype html>"));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(dir.file("page.html")).permissions() & fs::perms::all, fs::perms(0666 & ~mask));
  EXPECT_EQ(vt_in(dir, {"verify", "page.html"}).status, 0);
}

TEST(HostileInputTest, APageThatCannotBeWrittenLeavesNoPartialPage) {
  TempDir dir;
  ASSERT_EQ(vt_in(dir, new_args("r.json")).status, 0);
  ASSERT_EQ(vt_in(dir, record_args({"--input-json", "\"" + std::string(3000, 'y') + "\""})).status, 0);
  // A limit that the sealed receipt (its proof adds about 300 bytes) fits
  // under and the page (the template adds about 2 KB) does not.
  const size_t open_size = test::read_file(dir.file("r.json")).size();
  const std::string limit = "ulimit -f " + std::to_string((open_size + 900) / 512 + 1);
  RunResult sealed = vt_limited(dir, limit, {"seal", "--receipt", "r.json", "--html", "page.html"});
  EXPECT_EQ(sealed.status, 1);
  EXPECT_EQ(sealed.err, "error: could not write page.html: File too large (os error 27)\n");
  EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"r.json", "r.json.key"}));
}

}  // namespace
}  // namespace vt
