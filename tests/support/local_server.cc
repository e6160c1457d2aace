/*
 * Runs a Python script as a child process for tests and builds URLs from the ports it reports. The
 * constructor spawns the child with pipes as its standard input and output, then waits for one
 * line holding both ports. The destructor closes the input pipe, sends SIGTERM and reaps the
 * child.
 */
#include "support/local_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace vt::test {

LocalServer::LocalServer() {
  // A proxy set for the machine must not stand between the tests and
  // their loopback server, in this process or the programs it starts.
  ::setenv("no_proxy", "127.0.0.1", 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  // Close-on-exec keeps the original descriptors out of the child; the copies that dup2 makes at 0
  // and 1 lose the flag and survive. If the child inherited to_server[1], it would hold its own
  // input open and never see end of file.
  int to_server[2];
  int from_server[2];
  if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  std::string script = VT_LOCAL_SERVER;
  std::vector<char*> argv = {const_cast<char*>("python3"), script.data(), const_cast<char*>(dir_.path().c_str()),
                             nullptr};
  int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_server[0]);
  ::close(from_server[1]);
  // The write end stays open for the server's life: its end of file tells
  // the server that this process is gone.
  stdin_fd_ = to_server[1];
  if (spawned != 0) {
    // The destructor signals and waits only for a positive pid.
    pid_ = -1;
    ::close(from_server[0]);
    ADD_FAILURE() << "could not start python3: " << std::strerror(spawned);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string line;
  while (line.find('\n') == std::string::npos) {
    // Recomputed on each pass, so output arriving in pieces cannot stretch the 30 seconds.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{from_server[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    ssize_t got = ::read(from_server[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  ::close(from_server[0]);
  if (line.find('\n') == std::string::npos) {
    ADD_FAILURE() << "the local server did not start (it said: " << line << ")";
    return;
  }
  // A line "8080 8443" gives port_ "8080" and https_port_ "8443".
  line.resize(line.find('\n'));
  port_ = line.substr(0, line.find(' '));
  https_port_ = line.substr(line.find(' ') + 1);
}

LocalServer::~LocalServer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string LocalServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + port_ + std::string(path);
}

std::string LocalServer::https_url(std::string_view path) const {
  return "https://127.0.0.1:" + https_port_ + std::string(path);
}

}  // namespace vt::test
