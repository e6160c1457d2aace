#pragma once

#include <string>
#include <string_view>
#include <vector>

// Files and folders for tests that touch the disk.
namespace vt::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on
// destruction. Not copyable or movable.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Reads a whole file as bytes; fails the current test (and returns "") when
// it cannot be read.
std::string read_file(const std::string& path);
// Creates or truncates `path` and writes `content`; fails the current test on error.
void write_file(const std::string& path, std::string_view content);
// True when `path` exists (symbolic links followed).
bool file_exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory);

// The system's text for a missing file, as messages carry it.
inline constexpr const char* kMissingFile = "No such file or directory (os error 2)";

}  // namespace vt::test
