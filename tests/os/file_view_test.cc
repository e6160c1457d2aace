#include "os/file_view.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(FileViewTest, StopsAtTheLimit) {
  test::TempDir dir;
  test::write_file(dir.file("f"), std::string(4097, 'x'));
  EXPECT_EQ(FileView::open(dir.file("f"), 4096).error().message, "File too large (os error 27)");
  EXPECT_TRUE(FileView::open(dir.file("f"), 4097).ok());
}

}  // namespace
}  // namespace vt::os
