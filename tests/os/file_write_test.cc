/*
 * Checks the three ways of changing files on disk: overwriting in place, removing, and replacing
 * through a temporary file. Each failure case also looks at what is left on disk, since a refused
 * operation must not leave traces.
 */
#include "os/file_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vt::os {
namespace {

namespace fs = std::filesystem;

TEST(WritePlainTest, TruncatesAndCreatesNoDirectories) {
  test::TempDir dir;
  const std::string page = dir.file("r.html");
  // Longer than the new text, so a missing truncation would leave a tail of x's.
  test::write_file(page, std::string(100, 'x'));
  ASSERT_TRUE(write_plain(page, "<html>").ok());
  EXPECT_EQ(test::read_file(page), "<html>");

  Status written = write_plain(dir.file("missing/r.html"), "<html>");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, test::kMissingFile);
  EXPECT_EQ(written.error().kind, ErrorKind::kNotFound);
  EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST(RemoveFileTest, RemovesFilesAndLinksButNeverDirectories) {
  test::TempDir dir;
  test::write_file(dir.file("file"), "x");
  fs::create_directory(dir.file("dir"));
  fs::create_directory_symlink(dir.file("dir"), dir.file("link"));

  EXPECT_TRUE(remove_file(dir.file("file")).ok());
  // The link leads to a directory, yet the link itself is removed and its target stays, as the
  // listing at the end confirms.
  EXPECT_TRUE(remove_file(dir.file("link")).ok());
  Status refused = remove_file(dir.file("dir"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"dir"});
}

TEST(ReplaceFileTest, AFileToBeNewLeavesNoTemporaryWhenThePathIsTaken) {
  test::TempDir dir;
  test::write_file(dir.file("team.key"), "old");
  // With keep_existing a taken path gives kExists; the old content must survive and the temporary
  // name must be gone.
  Status refused = replace_file(dir.file("team.key"), dir.file("team.key.tmp"), "secret",
                                {.mode = 0600, .keep_existing = true});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::kExists);
  EXPECT_EQ(test::read_file(dir.file("team.key")), "old");
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"team.key"});
}

}  // namespace
}  // namespace vt::os
