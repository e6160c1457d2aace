#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/records.h"

// Helpers for end-to-end tests that run the built program as a child process.
namespace vt::test {

struct RunOptions {
  // Working directory of the child; empty keeps the test's own.
  std::string cwd;
  // Variables added to (or replacing in) the inherited environment.
  std::vector<std::pair<std::string, std::string>> set_env;
  // Variables removed from the inherited environment (applied before set_env).
  std::vector<std::string> unset_env;
};

struct RunResult {
  // The exit status; 128 + the signal number when the child was killed by a
  // signal; -1 when it could not be started (the reason is then in `err`).
  int status = -1;
  std::string out;  // everything the child wrote to standard output
  std::string err;  // everything the child wrote to standard error
};

// Runs `program` with argv[0] = `program` followed by `args` (raw bytes, any
// content), standard input from /dev/null, both output streams captured in
// full without deadlock, and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& opts = {});

// run_program on the built vouchtrail binary (VT_BINARY).
RunResult run_vouchtrail(const std::vector<std::string>& args, const RunOptions& opts = {});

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

// The system's text for a missing file, as messages carry it.
inline constexpr const char* kMissingFile = "No such file or directory (os error 2)";

// Loads a receipt file; fails the current test (and returns an empty
// receipt) when it cannot be loaded.
format::Receipt load(const std::string& path);

// A failed command: status 1, nothing on standard output, and exactly the
// one error line on standard error.
void expect_failure(const RunResult& r, const std::string& message);

}  // namespace vt::test
