/*
 * Checks run_process against real child processes: how output, exit status and spawn errors come
 * back in ProcessResult, and what a child takes over from its parent. Tests of output and exit
 * status hand a script to /bin/sh through run_shell. Those of PATH lookup, spawn errors and signal
 * state start the program directly, since a shell in between would do part of that work itself.
 * State that belongs to the whole test process, such as the environment, the working directory and
 * signal handling, is put back so that later tests do not see it.
 */
#include "os/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vt::os {
namespace {

using test::TempDir;

ProcessResult run_shell(const std::string& script) {
  return run_process({"/bin/sh", "-c", script});
}

// The mode is set outright and not left to the umask. With 0644 the file exists but has no execute
// bit, so exec refuses it with EACCES, even for root.
void write_script(const std::string& path, const std::string& body, bool executable = true) {
  test::write_file(path, "#!/bin/sh\n" + body + "\n");
  namespace fs = std::filesystem;
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, which may invalidate the memory getenv points
    // into. An empty old_ means the variable was not set, which is different from set to an empty
    // string.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      // A variable that was not there before has to go again; setting it to an empty string would
      // leave it defined.
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedCwd {
 public:
  // old_ is initialised before the body changes directory, so it holds the place to return to. If
  // the change fails, the constructor throws and the destructor does not run, but nothing has
  // moved either.
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

TEST(ProcessTest, CapturesBothStreamsSeparately) {
  ProcessResult r = run_shell("echo hi; printf oops >&2");
  EXPECT_FALSE(r.spawn_error.has_value());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.head, "hi\n");
  EXPECT_FALSE(r.out.truncated);
  EXPECT_EQ(r.err.head, "oops");
  EXPECT_FALSE(r.err.truncated);
}

TEST(ProcessTest, ReportsExitStatusAndSignalAsOne) {
  struct Case {
    const char* script;
    int exit_code;
  };
  // The shell signals itself through $$, so the child that run_process waits for is the one that
  // dies. Any such death is reported as 1, not as 128 plus the signal number the way shells do:
  // SIGKILL gives 1 here, not 137. 255 is the largest status an exit can carry.
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 7", 7},
      {"exit 255", 255},
      {"kill -9 $$", 1},
      {"kill -TERM $$", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessResult r = run_shell(c.script);
    EXPECT_FALSE(r.spawn_error.has_value());
    EXPECT_EQ(r.exit_code, c.exit_code);
  }
}

TEST(ProcessTest, SpawnFailureGives127WithSystemErrorText) {
  TempDir dir;
  write_script(dir.file("plain"), "echo should not run", /*executable=*/false);
  struct Case {
    std::string program;
    std::string error;
  };
  // The bare name goes through the PATH search; the other two hold a slash and are tried as they
  // stand. A file that is missing gives ENOENT, 2, and one without an execute bit gives EACCES,
  // 13.
  const Case cases[] = {
      {"vouchtrail-test-no-such-program", "No such file or directory (os error 2)"},
      {dir.file("missing"), "No such file or directory (os error 2)"},
      {dir.file("plain"), "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ProcessResult r = run_process({c.program, "arg"});
    // A command may itself exit with 127, so it is spawn_error that tells a failed start from a
    // finished run.
    EXPECT_EQ(r.spawn_error, c.error);
    EXPECT_EQ(r.exit_code, 127);
    EXPECT_EQ(r.out.head, "");
    EXPECT_FALSE(r.out.truncated);
    EXPECT_EQ(r.err.head, "");
    EXPECT_FALSE(r.err.truncated);
  }
}

TEST(ProcessTest, KeepsFirst65536BytesAndFlagsTheRest) {
  struct Case {
    int size;
    bool truncated;
  };
  // The sizes sit on both sides of the limit: 65536 bytes fit exactly and are not flagged, while
  // 65537 keep 65536 and set truncated. With 300000 the surplus must still be read, as a child
  // blocked on a full pipe would never exit.
  const Case cases[] = {{65535, false}, {65536, false}, {65537, true}, {300000, true}};
  for (const Case& c : cases) {
    for (const char* redirect : {"", ">&2"}) {
      std::string script = "head -c " + std::to_string(c.size) + " /dev/zero | tr '\\0' x " +
                           redirect;
      SCOPED_TRACE(script);
      ProcessResult r = run_shell(script);
      // An empty redirect begins with its terminating zero, so the condition is false and the
      // bytes are expected in out; with ">&2" they are expected in err.
      const CapturedStream& used = *redirect ? r.err : r.out;
      const CapturedStream& other = *redirect ? r.out : r.err;
      size_t kept = std::min<size_t>(static_cast<size_t>(c.size), kCaptureLimit);
      EXPECT_EQ(used.head, std::string(kept, 'x'));
      EXPECT_EQ(used.truncated, c.truncated);
      EXPECT_EQ(other.head, "");
      EXPECT_FALSE(other.truncated);
    }
  }
}

// A reader that drains one pipe to its end before the other would block
// forever here, whichever pipe it picked first.
TEST(ProcessTest, DrainsLargeInterleavedStreamsWithoutDeadlock) {
  // Each round writes 1000000 bytes to one stream and then as many to the other, far more than a
  // pipe holds by default. The exit status 3 shows that the script reached its end although most
  // of its output was not kept.
  ProcessResult r = run_shell(
      "for i in 1 2 3 4 5 6; do"
      "  yes out | head -c 1000000; yes err | head -c 1000000 >&2;"
      " done; exit 3");
  EXPECT_FALSE(r.spawn_error.has_value());
  EXPECT_EQ(r.exit_code, 3);
  std::string out_expected;
  std::string err_expected;
  // Both lines are four bytes long, so one size check serves both strings; substr then cuts each
  // at the limit itself.
  while (out_expected.size() < kCaptureLimit) {
    out_expected += "out\n";
    err_expected += "err\n";
  }
  EXPECT_EQ(r.out.head, out_expected.substr(0, kCaptureLimit));
  EXPECT_EQ(r.err.head, err_expected.substr(0, kCaptureLimit));
  EXPECT_TRUE(r.out.truncated);
  EXPECT_TRUE(r.err.truncated);
}

// The test's own standard input is replaced by a file with content, so that
// an inherited descriptor would show; it is left on /dev/null afterwards.
TEST(ProcessTest, StandardInputIsTheNullDevice) {
  TempDir dir;
  test::write_file(dir.file("input"), "inherited\n");
  ASSERT_NE(std::freopen(dir.file("input").c_str(), "r", stdin), nullptr);
  // On the null device cat meets the end of input at once and prints nothing. readlink then names
  // what is behind descriptor 0, which tells /dev/null from any other empty input.
  ProcessResult r = run_shell("cat; echo done; readlink /proc/self/fd/0");
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.head, "done\n/dev/null\n");
}

// The program itself ignores SIGPIPE, and an ignored signal or a blocked mask
// would otherwise pass through exec into the child.
TEST(ProcessTest, ChildStartsWithDefaultSignalsAndEmptyMask) {
  struct sigaction ignore {};
  struct sigaction old_pipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  sigset_t usr1;
  sigset_t old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &old_mask), 0);

  // grep is started without a shell, so /proc/self/status describes the very process run_process
  // created, with the signal state it had after exec.
  ProcessResult r = run_process({"grep", "-E", "^Sig(Ign|Blk):", "/proc/self/status"});

  // Both are restored before the first ASSERT on the result, which would leave the test at once
  // and keep SIGPIPE ignored and SIGUSR1 blocked for the tests that follow.
  sigaction(SIGPIPE, &old_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  ASSERT_EQ(r.exit_code, 0) << r.err.head;
  size_t blk = r.out.head.find("SigBlk:\t");
  size_t ign = r.out.head.find("SigIgn:\t");
  ASSERT_NE(blk, std::string::npos) << r.out.head;
  ASSERT_NE(ign, std::string::npos) << r.out.head;
  // The label and its tab take 8 characters, and the mask follows as 16 hexadecimal digits. Signal
  // n is bit n - 1, so SIGPIPE, 13 on Linux, is 0x1000.
  unsigned long long blocked = std::stoull(r.out.head.substr(blk + 8, 16), nullptr, 16);
  unsigned long long ignored = std::stoull(r.out.head.substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ(blocked, 0u);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(ProcessTest, SearchesPathOnlyForNamesWithoutSlash) {
  TempDir on_path;
  TempDir work;
  std::filesystem::create_directory(work.file("sub"));
  // printf repeats its format for each argument, so $0 and every argument end in a bar; an
  // argument split at its space would show as one bar more.
  write_script(on_path.file("vt-tool"), "printf '%s|' \"$0\" \"$@\"");
  write_script(work.file("sub/vt-tool"), "echo from-cwd");
  // The search has to pass over a directory that does not exist and go on to the next one.
  ScopedEnv path("PATH", "/nonexistent-dir:" + on_path.path() + ":/bin:/usr/bin");
  // Declared after work and so destroyed before it: the process has left the directory by the time
  // work goes.
  ScopedCwd cwd(work.path());

  ProcessResult searched = run_process({"vt-tool", "a b", "-c"});
  EXPECT_EQ(searched.exit_code, 0);
  // For a script the kernel hands the interpreter the path that was executed, so $0 is the full
  // path the search found and not the bare name.
  EXPECT_EQ(searched.out.head, on_path.file("vt-tool") + "|a b|-c|");

  ProcessResult relative = run_process({"sub/vt-tool"});
  EXPECT_EQ(relative.exit_code, 0);
  EXPECT_EQ(relative.out.head, "from-cwd\n");
}

}  // namespace
}  // namespace vt::os
