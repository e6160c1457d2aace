#include "os/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "os/interrupts.h"
#include "os/signal_watch.h"
#include "os/system_error.h"
#include "os/unique_fd.h"

extern char** environ;

namespace vt::os {
namespace {

// Large enough that a chatty child costs few syscalls; reused for every read
// so that memory stays flat however much the child writes.
constexpr size_t kReadChunk = 65536;
constexpr int kReadsPerWakeup = 64;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// A larger pipe lets a fast writer run ahead of us instead of waking us
// for every 64 KiB; the system may refuse the size, and the default works.
constexpr int kPipeBytes = 1 << 20;

// Our read end is non-blocking so that one poll can be followed by reads
// until the pipe is empty; the child's write end stays blocking, as a
// command expects of its standard output.
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return system_error(errno);
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  (void)::fcntl(pipe.read_end.get(), F_SETPIPE_SZ, kPipeBytes);
  const int flags = ::fcntl(pipe.read_end.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return system_error(errno);
  }
  return pipe;
}

// Owns the spawn attribute and file action objects for one spawn.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
    if (attr_ready_) posix_spawnattr_destroy(&attr_);
  }

  Status init(int out_fd, int err_fd) {
    if (int rc = posix_spawn_file_actions_init(&actions_); rc != 0) return system_error(rc);
    actions_ready_ = true;
    if (int rc = posix_spawnattr_init(&attr_); rc != 0) return system_error(rc);
    attr_ready_ = true;

    // The dup2s come before the open of fd 0: when this process runs with
    // its standard streams closed, a pipe end may itself sit on fd 0, and
    // it must be moved before /dev/null takes that slot.
    if (int rc = posix_spawn_file_actions_adddup2(&actions_, out_fd, 1); rc != 0) {
      return system_error(rc);
    }
    if (int rc = posix_spawn_file_actions_adddup2(&actions_, err_fd, 2); rc != 0) {
      return system_error(rc);
    }
    if (int rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        rc != 0) {
      return system_error(rc);
    }

    // This process ignores SIGPIPE, and ignored dispositions survive exec:
    // reset every signal so the command behaves as it would from a shell.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &all); rc != 0) return system_error(rc);
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none); rc != 0) return system_error(rc);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (int rc = posix_spawnattr_setflags(&attr_, flags); rc != 0) return system_error(rc);
    return {};
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ready_ = false;
  bool attr_ready_ = false;
};

// posix_spawnp searches PATH only for a name without "/", exactly as execvp
// does, and reports exec failures in the child (ENOENT, EACCES) through its
// return value, so no error pipe of our own is needed.
Result<pid_t> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  if (argv.empty()) return system_error(ENOENT);
  SpawnSetup setup;
  if (Status s = setup.init(out_fd, err_fd); !s.ok()) return s.error();

  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, words[0], setup.actions(), setup.attr(), words.data(), environ);
  if (rc != 0) return system_error(rc);
  return pid;
}

// Keeps the first kCaptureLimit bytes and notes whether anything followed.
void capture(CapturedStream& stream, const char* data, size_t size) {
  size_t room = kCaptureLimit - stream.head.size();
  size_t kept = std::min(room, size);
  stream.head.append(data, kept);
  if (kept < size) stream.truncated = true;
}

// Whether the command already has `signal`. The terminal's driver signals
// its whole foreground process group itself (Ctrl-C comes from the kernel),
// so a command still in our group got that one as we did, and a second copy
// would, say, run its cleanup twice. Any other sender, such as a job runner
// or `kill -TERM` on our pid, may have reached us alone. A hang-up is the
// exception: the kernel sends it to a session leader alone, so a leader
// passes it on.
bool reached_command_already(const ReceivedSignal& signal, pid_t pid) {
  if (!signal.from_kernel || ::getpgid(pid) != ::getpgrp()) return false;
  return !(signal.number == SIGHUP && ::getsid(0) == ::getpid());
}

// Passes the interrupts taken from `watch` on to the command; the command
// decides what they mean, and we go on until it has ended. SIGCHLD, also
// watched, only wakes the wait.
Status pass_on_signals(SignalWatch& watch, pid_t pid) {
  Result<std::vector<ReceivedSignal>> received = watch.take();
  if (!received.ok()) return std::move(received).error();
  for (const ReceivedSignal& signal : received.value()) {
    if (signal.number == SIGCHLD || reached_command_already(signal, pid)) continue;
    ::kill(pid, signal.number);
  }
  return {};
}

// Reads both pipes until each reports end-of-file. Waiting on both at once
// matters: a child blocked on a full stderr pipe never closes stdout.
Status drain(UniqueFd& out_fd, UniqueFd& err_fd, CapturedStream& out, CapturedStream& err,
             SignalWatch& watch, pid_t pid) {
  auto buffer = std::make_unique<char[]>(kReadChunk);
  std::array<UniqueFd*, 2> fds = {&out_fd, &err_fd};
  std::array<CapturedStream*, 2> streams = {&out, &err};
  while (out_fd.valid() || err_fd.valid()) {
    std::array<pollfd, 3> polled{};
    for (size_t i = 0; i < 2; ++i) {
      // A negative fd makes poll skip the entry.
      polled[i].fd = fds[i]->get();
      polled[i].events = POLLIN;
    }
    polled[2].fd = watch.fd();
    polled[2].events = POLLIN;
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (polled[2].revents != 0) VT_RETURN_IF_ERROR(pass_on_signals(watch, pid));
    for (size_t i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      // Empty the pipe before polling again: one poll per read doubled the
      // system calls of a command that writes fast. The bound keeps one
      // endless stream from starving the other.
      for (int reads = 0; reads < kReadsPerWakeup; ++reads) {
        ssize_t n = ::read(polled[i].fd, buffer.get(), kReadChunk);
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno == EAGAIN) break;
          return system_error(errno);
        }
        if (n == 0) {
          fds[i]->reset();
          break;
        }
        capture(*streams[i], buffer.get(), static_cast<size_t>(n));
      }
    }
  }
  return {};
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1;  // Ended by a signal.
}

// Waits for the command to end, passing interrupts on meanwhile: its pipes
// may close long before it exits. SIGCHLD is watched, so its end wakes the
// poll; one that ended before the poll is found by the next waitpid.
Result<int> wait_for(pid_t pid, SignalWatch& watch) {
  int status = 0;
  for (;;) {
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) return exit_code_of(status);
    if (waited < 0 && errno != EINTR) return system_error(errno);
    pollfd polled{watch.fd(), POLLIN, 0};
    if (::poll(&polled, 1, -1) < 0 && errno != EINTR) break;
    if (!pass_on_signals(watch, pid).ok()) break;
  }
  // Should the watch fail, the command is still waited for, if deaf to us.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return system_error(errno);
  }
  return exit_code_of(status);
}

ProcessResult failed(const Error& error) {
  ProcessResult result;
  result.spawn_error = error.message;
  result.exit_code = 127;
  return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv) {
  Result<Pipe> out_pipe = make_pipe();
  if (!out_pipe.ok()) return failed(out_pipe.error());
  Result<Pipe> err_pipe = make_pipe();
  if (!err_pipe.ok()) return failed(err_pipe.error());

  // Watched from before the spawn: an interrupt that came in between would
  // end us and leave the command running with nobody to record it.
  SignalWatch watch;
  std::vector<int> watched = interrupt_signals();
  watched.push_back(SIGCHLD);
  if (Status started = watch.start(watched); !started.ok()) return failed(started.error());

  Result<pid_t> pid =
      spawn(argv, out_pipe.value().write_end.get(), err_pipe.value().write_end.get());
  // Our copies of the write ends must go, or the pipes never reach EOF.
  out_pipe.value().write_end.reset();
  err_pipe.value().write_end.reset();
  if (!pid.ok()) return failed(pid.error());

  ProcessResult result;
  Status drained = drain(out_pipe.value().read_end, err_pipe.value().read_end, result.out,
                         result.err, watch, pid.value());
  // Closing the read ends first lets a child still writing die of SIGPIPE
  // instead of blocking forever, so the wait below always returns.
  out_pipe.value().read_end.reset();
  err_pipe.value().read_end.reset();
  Result<int> exit_code = wait_for(pid.value(), watch);
  if (!drained.ok()) return failed(drained.error());
  if (!exit_code.ok()) return failed(exit_code.error());
  result.exit_code = exit_code.value();
  return result;
}

}  // namespace vt::os
