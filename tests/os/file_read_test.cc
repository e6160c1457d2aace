#include "os/file_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/system_error.h"
#include "support/temp_dir.h"

namespace vt::os {
namespace {

namespace fs = std::filesystem;

TEST(SystemErrorTest, AppendsTheErrorNumberAndSortsTheKind) {
  EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(system_error(2).kind, ErrorKind::kNotFound);
  EXPECT_EQ(system_error(17).kind, ErrorKind::kExists);
  EXPECT_EQ(system_error(13).kind, ErrorKind::kIo);
}

TEST(FileReadTest, ReadsWholeFilesAndReportsTheBareCause) {
  test::TempDir dir;
  const std::string big(200000, 'x');
  test::write_file(dir.file("big"), big);
  auto read = read_file(dir.file("big"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), big);

  auto missing = read_file(dir.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, test::kMissingFile);
  EXPECT_EQ(read_file(dir.path()).error().message, "Is a directory (os error 21)");
}

TEST(FileReadTest, PathExistsFollowsLinks) {
  test::TempDir dir;
  test::write_file(dir.file("f"), "x");
  EXPECT_TRUE(path_exists(dir.file("f")));
  EXPECT_TRUE(path_exists(dir.path()));
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  EXPECT_FALSE(path_exists(dir.file("dangling")));
  EXPECT_FALSE(path_exists(dir.file("f/below")));
}

}  // namespace
}  // namespace vt::os
