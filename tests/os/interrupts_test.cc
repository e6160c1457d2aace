#include "os/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/process.h"

namespace vt::os {
namespace {

sigset_t current_mask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

bool same_interrupts_blocked(const sigset_t& a, const sigset_t& b) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
  }
  return true;
}

// The command signals this test process, its parent, which passes the
// signal back to it: no timing is involved, and a parent that acted on the
// signal itself would end the test binary.
TEST(InterruptsTest, RunProcessPassesInterruptsOnToTheCommand) {
  struct Case {
    const char* name;
    std::string script;
    int exit_code;
    std::string out;
  };
  // Gives up after a minute, should nothing be passed on.
  const std::string wait = "i=0; while [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; exit 9";
  const std::vector<Case> cases = {
      {"trapped", "trap 'echo passed on; exit 4' TERM; kill -TERM $PPID; " + wait, 4,
       "passed on\n"},
      {"trapped hang-up", "trap 'echo passed on; exit 4' HUP; kill -HUP $PPID; " + wait, 4,
       "passed on\n"},
      {"ends the command", "kill -INT $PPID; exec sleep 60", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sigset_t before = current_mask();
    ProcessResult r = run_process({"/bin/sh", "-c", c.script});
    EXPECT_FALSE(r.spawn_error.has_value()) << *r.spawn_error;
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err.head;
    EXPECT_EQ(r.out.head, c.out);
    EXPECT_TRUE(same_interrupts_blocked(current_mask(), before));
  }
}

// Under nohup the hang-up is meant for nobody: it is not passed on.
TEST(InterruptsTest, IgnoredSignalIsNotPassedOn) {
  struct sigaction ignore {};
  struct sigaction old_hup {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &old_hup), 0);
  ProcessResult r =
      run_process({"/bin/sh", "-c", "trap 'exit 4' HUP; kill -HUP $PPID; sleep 0.2; exit 0"});
  sigaction(SIGHUP, &old_hup, nullptr);
  EXPECT_EQ(r.exit_code, 0);
}

// Signals that come while the hold lives never act, not even once it ends:
// the test binary would not survive them.
TEST(InterruptsTest, HoldDropsWhatCameMeanwhileAndRestoresTheMask) {
  const sigset_t before = current_mask();
  {
    InterruptHold hold;
    const sigset_t held = current_mask();
    EXPECT_EQ(sigismember(&held, SIGTERM), 1);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  }
  EXPECT_TRUE(same_interrupts_blocked(current_mask(), before));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGTERM), 0);
}

}  // namespace
}  // namespace vt::os
