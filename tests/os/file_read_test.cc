/*
 * Checks how system errors are worded and sorted, how read_file applies its size limit, which
 * kinds of file InputFile agrees to open, and what path_exists says about links. The cases use
 * real files, a FIFO and device files, so the messages include those that come from the kernel's
 * error numbers.
 */
#include "os/file_read.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // Not found and already exists have kinds of their own; permission denied falls under the
  // general kIo.
  EXPECT_EQ(system_error(2).kind, ErrorKind::kNotFound);
  EXPECT_EQ(system_error(17).kind, ErrorKind::kExists);
  EXPECT_EQ(system_error(13).kind, ErrorKind::kIo);
}

TEST(FileReadTest, ReadsWholeFilesAndReportsTheBareCause) {
  test::TempDir dir;
  const std::string big(200000, 'x');
  test::write_file(dir.file("big"), big);
  // The limit equals the file's size, so this also shows that a file of exactly the limit is
  // accepted.
  auto read = read_file(dir.file("big"), big.size());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), big);

  auto missing = read_file(dir.file("missing"), 1024);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, test::kMissingFile);
  EXPECT_EQ(read_file(dir.path(), 1024).error().message, "Is a directory (os error 21)");
}

TEST(FileReadTest, StopsAtTheLimitWhateverTheInput) {
  test::TempDir dir;
  test::write_file(dir.file("eleven"), "01234567890");
  // One byte too many is an error, not a shortened result.
  EXPECT_EQ(read_file(dir.file("eleven"), 10).error().message, "File too large (os error 27)");
  // An input that never ends, and one that reports no size.
  EXPECT_EQ(read_file("/dev/zero", 100000).error().message, "File too large (os error 27)");
  // Files under /proc report size 0, so the limit has to hold for the bytes actually read.
  EXPECT_EQ(read_file("/proc/self/cmdline", 1).error().message, "File too large (os error 27)");
}

TEST(FileReadTest, OnlyRegularFilesAndDirectoriesOpenForStreaming) {
  test::TempDir dir;
  test::write_file(dir.file("file"), "x");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(InputFile::open(dir.file("file")).ok());
  EXPECT_TRUE(InputFile::open(dir.path()).ok());
  for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    auto opened = InputFile::open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, "not a regular file");
  }
}

// Opening a FIFO even for a moment would let a waiting writer hand over
// bytes that are lost when it is closed again: it is not opened at all.
TEST(FileReadTest, AFifoIsRefusedWithoutBeingOpened) {
  test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Non-blocking, so that the read below returns at once when no event is queued.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  EXPECT_EQ(InputFile::open(fifo).error().message, "not a regular file");
  char events[4096];
  // An open would have queued an IN_OPEN event and the read would return its size; -1 means the
  // queue is empty.
  EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
  ::close(watch);
}

TEST(FileReadTest, PathExistsFollowsLinks) {
  test::TempDir dir;
  test::write_file(dir.file("f"), "x");
  EXPECT_TRUE(path_exists(dir.file("f")));
  EXPECT_TRUE(path_exists(dir.path()));
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  EXPECT_FALSE(path_exists(dir.file("dangling")));
  // Here a regular file stands where a directory is needed, which also counts as not existing.
  EXPECT_FALSE(path_exists(dir.file("f/below")));
}

}  // namespace
}  // namespace vt::os
