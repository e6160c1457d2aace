#include "os/file_view.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "os/file_read.h"
#include "support/temp_dir.h"

namespace vt::os {
namespace {

// The view's text and failures are read_file's, whatever is released.
TEST(FileViewTest, HoldsWhatReadFileReads) {
  test::TempDir dir;
  std::string pages;
  for (int i = 0; pages.size() < 50000; ++i) pages += "line " + std::to_string(i) + "\n";
  test::write_file(dir.file("pages"), pages);
  test::write_file(dir.file("empty"), "");
  for (const char* name : {"pages", "empty", "missing", "."}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    auto read = read_file(path, 1 << 20);
    auto view = FileView::open(path, 1 << 20);
    ASSERT_EQ(view.ok(), read.ok());
    if (!read.ok()) {
      EXPECT_EQ(view.error().message, read.error().message);
      continue;
    }
    EXPECT_EQ(view.value().text(), read.value());
    // Released pages come back from the file when they are read again.
    view.value().release(0, 20000);
    view.value().release(100, view.value().text().size());
    EXPECT_EQ(view.value().text(), read.value());
  }
}

// A copy over a file truncates it first: what was mapped past the new end
// reads as zeros instead of ending the process, and the view says so.
TEST(FileViewTest, AFileShortenedWhileMappedReadsAsZerosAndIsReported) {
  test::TempDir dir;
  const std::string path = dir.file("f");
  test::write_file(path, std::string(3 * 4096 + 10, 'x'));
  {
    auto view = FileView::open(path, 1 << 20);
    ASSERT_TRUE(view.ok());
    EXPECT_FALSE(view.value().shortened());
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    const std::string_view text = view.value().text();
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(text[2 * 4096], '\0');
    EXPECT_EQ(text.back(), '\0');
    EXPECT_TRUE(view.value().shortened());
  }
  // A cut within the last page raises no fault: that page's end reads as
  // zeros all the same, and the view says so too.
  test::write_file(path, std::string(3 * 4096 + 10, 'x'));
  {
    auto view = FileView::open(path, 1 << 20);
    ASSERT_TRUE(view.ok());
    ASSERT_EQ(::truncate(path.c_str(), 3 * 4096 + 5), 0);
    EXPECT_EQ(view.value().text().back(), '\0');
    EXPECT_TRUE(view.value().shortened());
  }
  // Once the view is gone, another file is mapped and guarded afresh.
  test::write_file(dir.file("g"), std::string(8192, 'y'));
  auto next = FileView::open(dir.file("g"), 1 << 20);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value().text().back(), 'y');
  EXPECT_FALSE(next.value().shortened());
}

TEST(FileViewTest, StopsAtTheLimit) {
  test::TempDir dir;
  test::write_file(dir.file("f"), std::string(4097, 'x'));
  EXPECT_EQ(FileView::open(dir.file("f"), 4096).error().message, "File too large (os error 27)");
  EXPECT_TRUE(FileView::open(dir.file("f"), 4097).ok());
}

}  // namespace
}  // namespace vt::os
