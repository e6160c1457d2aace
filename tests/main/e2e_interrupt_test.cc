// A run that is interrupted (a job runner's SIGTERM, Ctrl-C, a signal to the
// whole process group) still ends with its command and records it, and no
// command outlives vouchtrail.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "format/receipt_file.h"
#include "integrity/lifecycle.h"
#include "main/e2e_util.h"
#include "support/fakes.h"

extern char** environ;

namespace vt {
namespace {

using test::TempDir;

// How the interrupt reaches vouchtrail.
enum class Sender {
  kKillOurPid,     // kill -TERM <pid>, as a job runner cancels a step
  kKillGroup,      // kill -INT -<pgid>: vouchtrail and its command alike
  kTerminalCtrlC,  // ^C typed on the controlling terminal
  kTerminalQuit,   // ^\ typed on the controlling terminal
};

// A pseudo-terminal whose slave side becomes the controlling terminal of a
// process that opens it as a session leader.
class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: errno " << errno;
      return;
    }
    slave_path_ = ::ptsname(master_);
  }
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  // The terminal driver turns ^C into SIGINT for its foreground group.
  void type_ctrl_c() const { ASSERT_EQ(::write(master_, "\x03", 1), 1); }
  // And ^\ into SIGQUIT.
  void type_ctrl_backslash() const { ASSERT_EQ(::write(master_, "\x1c", 1), 1); }

 private:
  int master_ = -1;
  std::string slave_path_;
};

// `vouchtrail run` in a process group of its own (so that a signal to the
// group spares the test), not waited for until asked. Its output goes to
// files in `dir`. With a terminal, it leads a new session whose controlling
// terminal that is, as a shell puts a foreground job.
class RunningVouchtrail {
 public:
  RunningVouchtrail(const TempDir& dir, const std::string& script, const Terminal* terminal) {
    std::vector<std::string> words{VT_BINARY, "run", "--receipt", "r.json", "--",
                                   "/bin/sh", "-c", script};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    const std::string input = terminal ? terminal->slave_path() : "/dev/null";
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (terminal) {
      flags |= POSIX_SPAWN_SETSID;
    } else {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    const int rc = ::posix_spawn(&pid_, VT_BINARY, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << VT_BINARY << ": error " << rc;
      pid_ = -1;
    }
  }
  ~RunningVouchtrail() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      wait();
    }
  }
  RunningVouchtrail(const RunningVouchtrail&) = delete;
  RunningVouchtrail& operator=(const RunningVouchtrail&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status, or 128 + the signal that ended it; -1 when not started.
  int wait() {
    if (pid_ <= 0) return -1;
    int ws = 0;
    while (::waitpid(pid_, &ws, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    pid_ = -1;
    if (WIFEXITED(ws)) return WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits until `path` exists. The bound only keeps a broken build from
// hanging the suite; nothing here measures time.
bool await_file(const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!test::file_exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// The command announces itself once it runs: its pid in the file "started".
const std::string kAnnounce = "echo $$ > started.tmp; mv started.tmp started; ";

struct InterruptCase {
  const char* name;
  Sender sender;
  int signal;
  std::string script;  // announces itself (kAnnounce) once its traps are set
  // Made after the signal was sent, once `await` exists; empty for none.
  std::string await;
  std::string release;
  int exit_code;
  std::string echoed;
};

TEST(InterruptedRunTest, CommandEndsAndIsRecordedAndNothingOutlivesUs) {
  const std::vector<InterruptCase> cases = {
      {"TERM to our pid, command traps it and exits 0", Sender::kKillOurPid, SIGTERM,
       "trap 'echo trapped; exit 0' TERM; " + kAnnounce + "while :; do sleep 0.05; done", "", "", 0, "trapped\n"},
      {"TERM to our pid, command dies of it", Sender::kKillOurPid, SIGTERM, kAnnounce + "exec sleep 1000", "",
       "", 1, ""},
      {"HUP to our pid, command dies of it", Sender::kKillOurPid, SIGHUP, kAnnounce + "exec sleep 1000", "",
       "", 1, ""},
      // The command takes note and goes on: vouchtrail waits for it.
      {"TERM to our pid, command carries on", Sender::kKillOurPid, SIGTERM,
       "trap 'echo > seen' TERM; " + kAnnounce + "while [ ! -e release ]; do sleep 0.05; done; echo done; exit 5",
       "seen", "release", 5, "done\n"},
      {"INT to the whole group, command dies of it", Sender::kKillGroup, SIGINT,
       kAnnounce + "exec sleep 1000", "", "", 1, ""},
      {"Ctrl-C on the terminal, command dies of it", Sender::kTerminalCtrlC, SIGINT,
       kAnnounce + "exec sleep 1000", "", "", 1, ""},
      {"Ctrl-C on the terminal, command traps it", Sender::kTerminalCtrlC, SIGINT,
       "trap 'echo trapped; exit 3' INT; " + kAnnounce + "while :; do sleep 0.05; done", "", "", 3, "trapped\n"},
      // Ctrl-\ would also have dumped our core.
      {"Ctrl-\\ on the terminal, command dies of it", Sender::kTerminalQuit, SIGQUIT,
       kAnnounce + "exec sleep 1000", "", "", 1, ""},
      {"QUIT to our pid, command traps it", Sender::kKillOurPid, SIGQUIT,
       "trap 'echo trapped; exit 4' QUIT; " + kAnnounce + "while :; do sleep 0.05; done", "", "", 4, "trapped\n"},
      {"USR1 to our pid, command dies of it", Sender::kKillOurPid, SIGUSR1, kAnnounce + "exec sleep 1000", "",
       "", 1, ""},
      {"USR2 to our pid, command dies of it", Sender::kKillOurPid, SIGUSR2, kAnnounce + "exec sleep 1000", "",
       "", 1, ""},
      {"ALRM to our pid, command dies of it", Sender::kKillOurPid, SIGALRM, kAnnounce + "exec sleep 1000", "",
       "", 1, ""},
  };
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto receipt = integrity::create_receipt({"interrupted", "ci", "ticket 11", {}}, {30, true, {}},
                                             test::any_clock());
    ASSERT_TRUE(receipt.ok());
    ASSERT_TRUE(format::write_receipt(dir.file("r.json"), receipt.value()).ok());

    Terminal terminal;
    RunningVouchtrail run(dir, c.script,
                          c.sender == Sender::kTerminalCtrlC || c.sender == Sender::kTerminalQuit ? &terminal
                                                                                                  : nullptr);
    ASSERT_GT(run.pid(), 0);
    ASSERT_TRUE(await_file(dir.file("started"))) << test::read_file(dir.file("err.txt"));
    const pid_t command = std::stoi(test::read_file(dir.file("started")));

    switch (c.sender) {
      case Sender::kKillOurPid: ASSERT_EQ(::kill(run.pid(), c.signal), 0); break;
      case Sender::kKillGroup: ASSERT_EQ(::kill(-run.pid(), c.signal), 0); break;
      case Sender::kTerminalCtrlC: terminal.type_ctrl_c(); break;
      case Sender::kTerminalQuit: terminal.type_ctrl_backslash(); break;
    }
    if (!c.await.empty()) {
      ASSERT_TRUE(await_file(dir.file(c.await)));
      test::write_file(dir.file(c.release), "");
    }

    EXPECT_EQ(run.wait(), c.exit_code);
    EXPECT_FALSE(process_exists(command)) << "command " << command << " outlived vouchtrail";
    EXPECT_EQ(test::read_file(dir.file("out.txt")), c.echoed);
    EXPECT_EQ(test::read_file(dir.file("err.txt")),
              "[vouchtrail] recorded event 1 with exit code " + std::to_string(c.exit_code) + "\n");
    format::Receipt stored = test::load(dir.file("r.json"));
    ASSERT_EQ(stored.events.size(), 1u);
    EXPECT_EQ(stored.events[0].exit_code, c.exit_code);
  }
}

}  // namespace
}  // namespace vt
