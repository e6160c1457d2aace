#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/records.h"
#include "support/temp_dir.h"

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

// The line verify prints after a report of a valid receipt.
inline constexpr const char* kNotice =
    "NOTICE Signatures prove bundle integrity, not identity, intent, or correctness.\n";

// run_program on the built vouchtrail binary (VT_BINARY).
RunResult run_vouchtrail(const std::vector<std::string>& args, const RunOptions& opts = {});

// run_vouchtrail with `dir` as working directory, so that relative paths
// appear in its output as given.
RunResult run_vouchtrail_in(const TempDir& dir, const std::vector<std::string>& args);

// A vouchtrail process that the test does not wait for, so that it can be
// killed at any moment. Standard input is the null device; its standard error
// goes to `err_path` for diagnosis, standard output is discarded. Killed and
// reaped when destroyed.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& err_path);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  void kill() const;
  // The exit status, or 128 + the signal that ended it; -1 when not started.
  int wait();

 private:
  int pid_ = -1;
};

// Loads a receipt file; fails the current test (and returns an empty
// receipt) when it cannot be loaded.
format::Receipt load(const std::string& path);

// A failed command: status 1, nothing on standard output, and exactly the
// one error line on standard error.
void expect_failure(const RunResult& r, const std::string& message);

}  // namespace vt::test
