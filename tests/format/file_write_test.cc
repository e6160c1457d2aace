/*
 * Tests deriving the temporary name, writing atomically through it and refusing to write where
 * something already exists. The tests put obstacles such as directories, links and stale files in
 * the way, call the writer, and then look at both the returned message and the state of the disk.
 * The directory and the helpers for reading, writing and listing files come from the test support
 * code. Error texts are compared in full, including Linux error numbers.
 */
#include "format/file_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "format/record_json.h"
#include "support/temp_dir.h"

namespace vt::format {
namespace {

namespace fs = std::filesystem;

// For `out/r.json.key` only the last extension matters and `.tmp` goes after it. A name without an
// extension gets `file.tmp` as its extension, so `receipt` and a possible `receipt.json` do not
// share a temporary. Bytes that are not UTF-8 do not carry over into the temporary's extension.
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

class FileWriteTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_.file(name); }

  // Gives equal contents on each call, so a test can write one sample and compare the file with
  // the encoding of another.
  static Receipt sample_receipt() {
    Receipt receipt;
    receipt.format = "https://example.invalid/receipt/v1";
    receipt.receipt_id = "vt_0123";
    receipt.chain_head = std::string(64, '0');
    return receipt;
  }

  // A member of the fixture, so each test has its own, because GoogleTest builds a new fixture
  // object for every test.
  test::TempDir dir_;
};

TEST_F(FileWriteTest, WriteReceiptCreatesParentsAndLeavesOnlyTheTarget) {
  std::string target = at("out/new/r.json");
  Status written = write_receipt(target, sample_receipt());
  ASSERT_TRUE(written.ok()) << written.error().message;

  // Neither `out` nor `out/new` exists beforehand. The listing shows that both were made and that
  // the temporary was renamed away, not copied.
  EXPECT_EQ(test::names_in(at("out/new")), std::vector<std::string>{"r.json"});
  std::string stored = test::read_file(target);
  EXPECT_EQ(stored, encode_pretty(sample_receipt()));
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), '}');
}

TEST_F(FileWriteTest, ReplacesExistingTargetWhole) {
  std::string target = at("r.json");
  // Ten thousand bytes are replaced by two. Any x left in the result would mean that the old file
  // had been reused.
  test::write_file(target, std::string(10000, 'x'));
  ASSERT_TRUE(write_atomic(target, "{}").ok());
  EXPECT_EQ(test::read_file(target), "{}");
  EXPECT_EQ(test::names_in(dir_.path()), std::vector<std::string>{"r.json"});
}

// Only the last step fails here, since the target is a directory. The complete receipt stays in
// `receipt.file.tmp`, and the directory is left empty.
TEST_F(FileWriteTest, FailedRenameOntoDirectoryKeepsTemporary) {
  std::string target = at("receipt");
  fs::create_directory(target);
  Status written = write_receipt(target, sample_receipt());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "could not write " + target + ": Is a directory (os error 21)");
  EXPECT_EQ(test::read_file(at("receipt.file.tmp")), encode_pretty(sample_receipt()));
  EXPECT_TRUE(fs::is_empty(target));
}

// The failure comes from making the parent directories, and the message still names the full
// target path and not the component that stood in the way.
TEST_F(FileWriteTest, FileInPlaceOfParentDirectoryFails) {
  test::write_file(at("out"), "not a directory");
  std::string target = at("out/new/r.json");
  Status written = write_receipt(target, sample_receipt());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "could not write " + target + ": Not a directory (os error 20)");
  EXPECT_EQ(test::read_file(at("out")), "not a directory");
}

TEST_F(FileWriteTest, FailureBeforeRenameLeavesOldTargetIntact) {
  std::string target = at("r.json");
  test::write_file(target, "old");
  // A non-empty directory at the temporary name cannot be cleared away.
  fs::create_directories(at("r.json.tmp/inside"));
  // Called directly, write_atomic returns the system's message without a path, whereas
  // write_receipt puts "could not write" and the target before it.
  Status written = write_atomic(target, "new");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(test::read_file(target), "old");
}

// A link at the temporary name must not lead the write elsewhere. `victim` would be overwritten
// through the first link and `would-be-created` would appear through the second.
TEST_F(FileWriteTest, PlantedSymlinkAtTemporaryIsNotWrittenThrough) {
  std::string victim = at("victim");
  test::write_file(victim, "keep");
  fs::create_symlink(victim, at("r.json.tmp"));
  fs::create_symlink(at("would-be-created"), at("k.json.tmp"));

  ASSERT_TRUE(write_atomic(at("r.json"), "new").ok());
  ASSERT_TRUE(write_atomic(at("k.json"), "key").ok());

  EXPECT_EQ(test::read_file(victim), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("would-be-created"))));
  EXPECT_EQ(test::read_file(at("r.json")), "new");
  // Renaming the link itself would also make the new name readable, so the target is checked to be
  // a regular entry of its own.
  EXPECT_FALSE(fs::is_symlink(at("r.json")));
  EXPECT_EQ(test::read_file(at("k.json")), "key");
  EXPECT_EQ(test::names_in(dir_.path()), (std::vector<std::string>{"k.json", "r.json", "victim"}));
}

// The leftover is longer than the new contents and has wider permissions. Reusing it could leave
// old bytes or mode 0644 on a file meant for its owner alone, so the contents and the mode are
// both checked.
TEST_F(FileWriteTest, StaleTemporaryIsReplacedAndModeComesFromCreation) {
  std::string target = at("r.json.key");
  test::write_file(at("r.json.key.tmp"), "stale contents that are longer");
  fs::permissions(at("r.json.key.tmp"), fs::perms(0644));

  ASSERT_TRUE(write_atomic(target, "secret", {.mode = 0600}).ok());
  EXPECT_EQ(test::read_file(target), "secret");
  // The mask drops anything outside the permission bits before the comparison with 0600.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_FALSE(fs::exists(at("r.json.key.tmp")));
}

TEST_F(FileWriteTest, RefuseExistingFollowsLinks) {
  test::write_file(at("file"), "x");
  fs::create_directory(at("dir"));
  fs::create_symlink(at("nowhere"), at("dangling"));
  struct Case {
    std::string name;
    bool refused;
  };
  // Any existing thing is refused, a directory as well as a file. A link counts as what it points
  // to, so one that leads nowhere passes like an absent name.
  const Case cases[] = {{"file", true}, {"dir", true}, {"dangling", false}, {"absent", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status status = refuse_existing(at(c.name));
    ASSERT_EQ(status.ok(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(status.error().message, at(c.name) + " already exists; refusing to overwrite");
    }
  }
}

}  // namespace
}  // namespace vt::format
