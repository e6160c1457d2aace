/*
 * Exercises the file writing functions against a real directory: how the temporary name is
 * derived, how a write replaces its target, and what remains on disk after a failure. Each
 * FileIoTest case gets its own fresh directory, and at() turns a short name into a path inside it.
 * After a write the tests list the directory as well as reading the target, so a leftover
 * temporary shows up. The expected messages contain Linux error numbers, so they hold only on
 * systems that use the same numbers and wording.
 */
#include "format/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/record_json.h"

namespace vt::format {
namespace {

namespace fs = std::filesystem;

// The suffix `.tmp` is added to an existing extension, and a name without one gets `.file.tmp`.
// Only the last component counts, so the dot in `a.d/receipt` is no extension, nor is the leading
// dot of `.hidden`. `r.` has an empty extension and becomes `r..tmp`, while an extension that is
// not UTF-8 is replaced: `r.\xff` becomes `r.file.tmp`.
TEST(TemporaryPathTest, AppendsTmpToExtensionOrFileWithoutOne) {
  struct Case {
    std::string target;
    std::string temporary;
  };
  const Case cases[] = {
      {"r.json", "r.json.tmp"},
      {"out/r.json.key", "out/r.json.key.tmp"},
      {"receipt", "receipt.file.tmp"},
      {"a.d/receipt", "a.d/receipt.file.tmp"},
      {".hidden", ".hidden.file.tmp"},
      {"r.", "r..tmp"},
      {"r.\xff", "r.file.tmp"},
      {"/abs/r.json", "/abs/r.json.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(temporary_path(c.target), c.temporary);
  }
}

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
    std::string pattern = (fs::temp_directory_path() / "file-io-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  static void put(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names_in(const fs::path& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    // A directory is listed in no particular order, so the names are sorted to be comparable with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  static Receipt sample_receipt() {
    Receipt receipt;
    receipt.format = "https://example.invalid/receipt/v1";
    receipt.receipt_id = "vt_0123";
    receipt.chain_head = std::string(64, '0');
    return receipt;
  }

  fs::path dir_;
};

TEST_F(FileIoTest, WriteReceiptCreatesParentsAndLeavesOnlyTheTarget) {
  std::string target = at("out/new/r.json");
  Status written = write_receipt(target, sample_receipt());
  ASSERT_TRUE(written.ok()) << written.error().message;

  EXPECT_EQ(names_in(dir_ / "out/new"), std::vector<std::string>{"r.json"});
  std::string stored = contents(target);
  // The stored bytes are exactly the pretty form, with no newline after the closing brace.
  EXPECT_EQ(stored, encode_pretty(sample_receipt()));
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), '}');
}

TEST_F(FileIoTest, ReplacesExistingTargetWhole) {
  std::string target = at("r.json");
  // The old contents are much longer than the new ones, so writing over them in place without
  // truncating would leave a tail of x behind.
  put(target, std::string(10000, 'x'));
  ASSERT_TRUE(write_atomic(target, "{}").ok());
  EXPECT_EQ(contents(target), "{}");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.json"});
}

// The temporary is written in full before the rename, and a file cannot be renamed onto a
// directory. The receipt then survives under the temporary name. The "could not write" prefix with
// the path comes from write_receipt; write_atomic gives the bare system message, as a later test
// shows.
TEST_F(FileIoTest, FailedRenameOntoDirectoryKeepsTemporary) {
  std::string target = at("receipt");
  fs::create_directory(target);
  Status written = write_receipt(target, sample_receipt());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "could not write " + target + ": Is a directory (os error 21)");
  EXPECT_EQ(contents(at("receipt.file.tmp")), encode_pretty(sample_receipt()));
  EXPECT_TRUE(fs::is_empty(target));
}

// `out` is a regular file where a directory is needed, so creating `out/new` fails and the file
// keeps its contents.
TEST_F(FileIoTest, FileInPlaceOfParentDirectoryFails) {
  put(at("out"), "not a directory");
  std::string target = at("out/new/r.json");
  Status written = write_receipt(target, sample_receipt());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "could not write " + target + ": Not a directory (os error 20)");
  EXPECT_EQ(contents(at("out")), "not a directory");
}

// The write fails at the temporary name, before the target is touched.
TEST_F(FileIoTest, FailureBeforeRenameLeavesOldTargetIntact) {
  std::string target = at("r.json");
  put(target, "old");
  // A non-empty directory at the temporary name cannot be cleared away.
  fs::create_directories(at("r.json.tmp/inside"));
  Status written = write_atomic(target, "new");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(contents(target), "old");
}

// One link points to an existing file and the other to a missing one. Opening the temporary
// through them would overwrite the first or create the second, so the links have to be removed and
// new files made in their place.
TEST_F(FileIoTest, PlantedSymlinkAtTemporaryIsNotWrittenThrough) {
  std::string victim = at("victim");
  put(victim, "keep");
  fs::create_symlink(victim, at("r.json.tmp"));
  fs::create_symlink(at("would-be-created"), at("k.json.tmp"));

  ASSERT_TRUE(write_atomic(at("r.json"), "new").ok());
  ASSERT_TRUE(write_atomic(at("k.json"), "key").ok());

  EXPECT_EQ(contents(victim), "keep");
  // symlink_status does not follow links, so this also rules out a link left at that name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("would-be-created"))));
  EXPECT_EQ(contents(at("r.json")), "new");
  EXPECT_FALSE(fs::is_symlink(at("r.json")));
  EXPECT_EQ(contents(at("k.json")), "key");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"k.json", "r.json", "victim"}));
}

TEST_F(FileIoTest, StaleTemporaryIsReplacedAndModeComesFromCreation) {
  std::string target = at("r.json.key");
  put(at("r.json.key.tmp"), "stale contents that are longer");
  // The mode given to open applies only when it creates a file. Reusing this stale temporary would
  // keep 0644 and leave the secret readable to others, so the 0600 checked below shows that a new
  // file was made.
  fs::permissions(at("r.json.key.tmp"), fs::perms(0644));

  ASSERT_TRUE(write_atomic(target, "secret", 0600).ok());
  EXPECT_EQ(contents(target), "secret");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_FALSE(fs::exists(at("r.json.key.tmp")));
}

// Unlike write_receipt, write_plain does not create parent directories: the missing one gives an
// error and stays missing.
TEST_F(FileIoTest, WritePlainTruncatesAndCreatesNoDirectories) {
  std::string page = at("r.html");
  put(page, std::string(100, 'x'));
  ASSERT_TRUE(write_plain(page, "<html>").ok());
  EXPECT_EQ(contents(page), "<html>");

  Status written = write_plain(at("missing/r.html"), "<html>");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(at("missing")));
}

TEST_F(FileIoTest, RefuseExistingFollowsLinks) {
  put(at("file"), "x");
  fs::create_directory(at("dir"));
  fs::create_symlink(at("nowhere"), at("dangling"));
  struct Case {
    std::string name;
    bool refused;
  };
  // The dangling link exists as an entry, but what it points to does not, so it is not refused.
  const Case cases[] = {{"file", true}, {"dir", true}, {"dangling", false}, {"absent", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status status = refuse_existing(at(c.name));
    // This has to be an ASSERT, since the message is read next and is there only when the status
    // is an error.
    ASSERT_EQ(status.ok(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(status.error().message, at(c.name) + " already exists; refusing to overwrite");
    }
  }
}

}  // namespace
}  // namespace vt::format
