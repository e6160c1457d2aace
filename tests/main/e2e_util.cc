/*
 * Starts programs as child processes and turns what they do into values a test can compare.
 * run_program is the blocking path: it builds the argument and environment arrays, spawns with
 * both output streams on pipes, reads the pipes to their end and only then reaps the child. The
 * vouchtrail runners go through it. Child keeps the process id instead, so that a test can kill
 * the process midway, and it uses no pipes, so nothing has to be read while the process runs.
 */
#include "main/e2e_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "format/receipt_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

extern char** environ;

namespace vt::test {
namespace {

// Owns one descriptor, so each early return in run_program closes what was opened so far. Copying
// is disabled because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number makes a later reset, or the destructor, harmless: the kernel may
    // already have given that number to another file.
    fd_ = -1;
  }

 private:
  int fd_;
};

// The inherited environment with `opts` applied, as "NAME=value" strings.
std::vector<std::string> child_environment(const RunOptions& opts) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  // Inherited entries named in either list are left out, so a variable from set_env does not
  // appear twice in the child's environment.
  auto overridden = [&](const std::string& name) {
    if (std::find(opts.unset_env.begin(), opts.unset_env.end(), name) != opts.unset_env.end()) return true;
    return std::any_of(opts.set_env.begin(), opts.set_env.end(),
                       [&](const auto& kv) { return kv.first == name; });
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    if (!overridden(name_of(entry))) env.push_back(std::move(entry));
  }
  // Added after the filtering, so a name that is in both unset_env and set_env ends up set.
  for (const auto& [name, value] : opts.set_env) env.push_back(name + "=" + value);
  return env;
}

// The pointers borrow the buffers of `strings`, which must stay alive and unchanged until the
// spawn. The closing null marks the end of the array, as exec requires.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> ptrs;
  for (auto& s : strings) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

// Reads both pipes until each reaches end of file. Draining one first could
// block forever while the child waits for room in the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
      // that follows then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll skips entries with a negative descriptor. The descriptor itself stays open here,
        // since the caller owns it.
        fds[i].fd = -1;
        --open_count;
      } else {
        sinks[i]->append(buf, static_cast<size_t>(n));
      }
    }
  }
}

// Follows the shell's convention: exit code 3 gives 3, and death by SIGKILL (9) gives 128 + 9 =
// 137.
int decode_wait_status(int ws) {
  if (WIFEXITED(ws)) return WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
  return -1;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& opts) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child. The copies that dup2 makes at 1
  // and 2 do not carry the flag and survive.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.err = std::strerror(errno);
    return result;
  }
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = std::strerror(errno);
    return result;
  }
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // Taken only once argv_strings is complete, because growing the vector can move the strings and
  // leave the pointers dangling.
  std::vector<char*> argv = pointers_to(argv_strings);
  std::vector<std::string> env_strings = child_environment(opts);
  std::vector<char*> envp = pointers_to(env_strings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.get(), 2);
  // File actions run before the exec, so a relative `program` is looked up from this directory.
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, opts.cwd.c_str());

  // The child starts with default signal handling and nothing blocked,
  // whatever the test runner set up for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two signal sets above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) {
    result.err = std::strerror(rc);
    return result;
  }
  // Our copies of the write ends must close, or the reads never see EOF.
  out_w.reset();
  err_w.reset();
  // Reading comes before waiting: a child blocked on a full pipe would never exit, and waitpid
  // would never return.
  drain(out_r.get(), err_r.get(), result.out, result.err);

  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.status = decode_wait_status(ws);
  return result;
}

RunResult run_vouchtrail(const std::vector<std::string>& args, const RunOptions& opts) {
  return run_program(VT_BINARY, args, opts);
}

RunResult run_vouchtrail_in(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions opts;
  opts.cwd = dir.path();
  return run_vouchtrail(args, opts);
}

Child::Child(const std::vector<std::string>& args, const std::string& err_path) {
  std::vector<std::string> words{VT_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, VT_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << VT_BINARY << ": error " << rc;
    // The value of pid is unspecified after a failed spawn; -1 turns kill and wait into no-ops.
    pid = -1;
  }
  pid_ = pid;
}

Child::~Child() {
  if (pid_ > 0) {
    // Killing first keeps the wait from lasting as long as the program would have run.
    kill();
    wait();
  }
}

void Child::kill() const {
  // The guard matters because kill with -1 would signal every process the user is allowed to
  // signal.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int Child::wait() {
  if (pid_ <= 0) return -1;
  int ws = 0;
  while (::waitpid(pid_, &ws, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Once reaped, the id may be reused, so it must not be signalled again. A second wait returns
  // -1.
  pid_ = -1;
  if (WIFEXITED(ws)) return WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
  return -1;
}

format::Receipt load(const std::string& path) {
  auto receipt = format::load_receipt(path);
  EXPECT_TRUE(receipt.ok()) << receipt.error().message;
  return receipt.ok() ? receipt.value() : format::Receipt{};
}

void expect_failure(const RunResult& r, const std::string& message) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: " + message + "\n");
}

}  // namespace vt::test
