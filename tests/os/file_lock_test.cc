/*
 * Checks that lock_file gives an object through which the whole file can be read more than once,
 * and that a missing path gives an error.
 */
#include "os/file_lock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace vt::os {
namespace {

TEST(FileLockTest, ReadsTheLockedFileWhole) {
  test::TempDir dir;
  const std::string path = dir.file("r.json");
  test::write_file(path, "{\"a\":1}");
  auto locked = lock_file(path);
  ASSERT_TRUE(locked.ok()) << locked.error().message;
  EXPECT_EQ(locked.value().read(1024).value(), "{\"a\":1}");
  // A second read starts from the beginning again.
  EXPECT_EQ(locked.value().read(1024).value(), "{\"a\":1}");
}

TEST(FileLockTest, MissingFileIsAnErrorWithTheBareCause) {
  test::TempDir dir;
  auto locked = lock_file(dir.file("missing.json"));
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().kind, ErrorKind::kNotFound);
  // The whole message is compared, so adding the path to it would break this test.
  EXPECT_EQ(locked.error().message, test::kMissingFile);
}

}  // namespace
}  // namespace vt::os
