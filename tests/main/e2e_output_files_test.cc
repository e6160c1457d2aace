// The files a user names for output, and standard output itself: a device,
// a FIFO or /dev/stdout is written through and stays what it is; a link
// that leads nowhere is no obstacle to a new file; an output never replaces
// the signing key; output that cannot be written is a failure.

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "main/e2e_util.h"

extern char** environ;

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::expect_failure;

RunResult vt_in(const TempDir& dir, const std::vector<std::string>& args) { return test::run_vouchtrail_in(dir, args); }

// Runs vouchtrail inside `dir` through sh, whose `redirect` words apply to it.
RunResult vt_redirected(const TempDir& dir, const std::string& redirect, const std::vector<std::string>& args) {
  std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" " + redirect, VT_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  RunOptions opts;
  opts.cwd = dir.path();
  return test::run_program("/bin/sh", words, opts);
}

// A receipt r.json with one event, open; its key at r.json.key.
void open_receipt(const TempDir& dir) {
  ASSERT_EQ(vt_in(dir, {"new", "--out", "r.json", "--actor", "ci", "--authorization", "t", "--summary", "s"}).status,
            0);
  ASSERT_EQ(vt_in(dir, {"record", "--receipt", "r.json", "--tool", "t"}).status, 0);
}

// r.json sealed, and the page it has, as render writes it to a plain file.
std::string sealed_receipt_page(const TempDir& dir) {
  open_receipt(dir);
  EXPECT_EQ(vt_in(dir, {"seal", "--receipt", "r.json"}).status, 0);
  EXPECT_EQ(vt_in(dir, {"render", "--receipt", "r.json", "--html", "plain.html"}).status, 0);
  return test::read_file(dir.file("plain.html"));
}

TEST(OutputFilesTest, APageForStandardOutputIsExactlyThePage) {
  TempDir dir;
  const std::string page = sealed_receipt_page(dir);
  ASSERT_FALSE(page.empty());

  RunResult rendered = vt_in(dir, {"render", "--receipt", "r.json", "--html", "/dev/stdout"});
  EXPECT_EQ(rendered.status, 0);
  EXPECT_EQ(rendered.out, page);
  EXPECT_EQ(rendered.err, "Wrote readable receipt /dev/stdout\n");

  // seal's own line follows the page to standard error.
  TempDir other;
  open_receipt(other);
  RunResult sealed = vt_in(other, {"seal", "--receipt", "r.json", "--html", "/dev/stdout"});
  EXPECT_EQ(sealed.status, 0);
  EXPECT_TRUE(sealed.out.starts_with("<!doctype html>")) << sealed.out;
  EXPECT_TRUE(sealed.out.ends_with("</html>"));
  EXPECT_EQ(sealed.err, "Wrote readable receipt /dev/stdout\nSealed r.json \u00b7 1 events\n");
  EXPECT_FALSE(test::file_exists(other.file("page.html")));
}

TEST(OutputFilesTest, DevicesAndFifosAreWrittenThroughAndStayWhatTheyAre) {
  TempDir dir;
  const std::string page = sealed_receipt_page(dir);

  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  auto read_fifo = std::async(std::launch::async, [&] { return test::read_file(dir.file("fifo")); });
  RunResult to_fifo = vt_in(dir, {"render", "--receipt", "r.json", "--html", "fifo"});
  // Should it never have opened the FIFO, a writer of our own lets the
  // reader finish instead of hanging the suite.
  if (const int unblock = ::open(dir.file("fifo").c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0) ::close(unblock);
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  EXPECT_EQ(to_fifo.out, "Wrote readable receipt fifo\n");
  EXPECT_EQ(read_fifo.get(), page);
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));

  // A null device of our own (making one needs root, as most CI containers
  // are); the machine's /dev/null is never put at risk.
  if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    RunResult to_device = vt_in(dir, {"render", "--receipt", "r.json", "--html", "null"});
    EXPECT_EQ(to_device.status, 0) << to_device.err;
    EXPECT_TRUE(fs::is_character_file(dir.file("null")));
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"fifo", "null", "plain.html", "r.json", "r.json.key"}));
  }

  // A socket cannot be opened for writing: a failure, and it stays.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.file("sock");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, sock_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  expect_failure(vt_in(dir, {"render", "--receipt", "r.json", "--html", "sock"}),
                 "could not write sock: No such device or address (os error 6)");
  EXPECT_TRUE(fs::is_socket(sock_path));
  ::close(sock);

  // Under /dev/ nothing is created: a missing name is an error.
  expect_failure(vt_in(dir, {"render", "--receipt", "r.json", "--html", "/dev/vouchtrail-missing"}),
                 "could not write /dev/vouchtrail-missing: No such file or directory (os error 2)");
  EXPECT_FALSE(test::file_exists("/dev/vouchtrail-missing"));
}

TEST(OutputFilesTest, AnOutputNeverReplacesTheSigningKey) {
  TempDir dir;
  open_receipt(dir);
  const std::string key = test::read_file(dir.file("r.json.key"));
  const std::string open = test::read_file(dir.file("r.json"));
  fs::create_symlink("r.json.key", dir.file("key-link"));
  fs::create_directory(dir.file("keys"));
  fs::copy_file(dir.file("r.json.key"), dir.file("keys/team.key"));

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"seal", "--receipt", "r.json", "--html", "r.json.key"}, "r.json.key"},
      {{"seal", "--receipt", "r.json", "--html", "key-link"}, "key-link"},
      {{"seal", "--receipt", "r.json", "--key", "keys/team.key", "--html", "keys/../keys/team.key"},
       "keys/../keys/team.key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult r = vt_in(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.output +
                         " is the signing key; refusing to overwrite it\n\nUsage: vouchtrail seal [OPTIONS] "
                         "--receipt <RECEIPT>\n\nRun 'vouchtrail seal --help' for more information.\n");
    EXPECT_EQ(test::read_file(dir.file("r.json.key")), key);
    EXPECT_EQ(test::read_file(dir.file("r.json")), open);
  }
}

TEST(OutputFilesTest, ALinkThatLeadsNowhereIsNoObstacleToANewFile) {
  TempDir dir;
  fs::create_symlink("nowhere/r.json", dir.file("r.json"));
  fs::create_symlink("missing.key", dir.file("team.key"));

  RunResult created =
      vt_in(dir, {"new", "--out", "r.json", "--actor", "ci", "--authorization", "t", "--summary", "s"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_FALSE(fs::is_symlink(dir.file("r.json")));
  EXPECT_EQ(vt_in(dir, {"record", "--receipt", "r.json", "--tool", "t"}).status, 0);

  RunResult key = vt_in(dir, {"keygen", "--out", "team.key"});
  EXPECT_EQ(key.status, 0) << key.err;
  EXPECT_FALSE(fs::is_symlink(dir.file("team.key")));
  EXPECT_EQ(fs::status(dir.file("team.key")).permissions() & fs::perms::all, fs::perms(0600));
  // Neither link's target was created, and no temporary stayed.
  EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"r.json", "r.json.key", "team.key"}));
  EXPECT_EQ(vt_in(dir, {"seal", "--receipt", "r.json", "--key", "team.key"}).status, 0);
}

// Runs vouchtrail in `dir` with standard output a pipe whose reader is gone.
RunResult vt_into_closed_pipe(const TempDir& dir, const std::vector<std::string>& args) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  ::close(ends[0]);
  std::vector<std::string> words{VT_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, VT_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  RunResult result;
  if (rc != 0) return result;
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  result.err = test::read_file(dir.file("err.txt"));
  return result;
}

TEST(OutputFilesTest, StandardOutputThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  sealed_receipt_page(dir);
  const std::string full = "error: could not write standard output: No space left on device (os error 28)\n";
  const std::vector<std::vector<std::string>> commands = {
      {"verify", "--json", "r.json"}, {"verify", "r.json"}, {"--help"}, {"keygen", "--out", "k1"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    RunResult r = vt_redirected(dir, "> /dev/full", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, full);
    // A reader that stopped early: a failure, quietly, never death by SIGPIPE.
    RunResult closed = vt_into_closed_pipe(dir, args[0] == "keygen" ? std::vector<std::string>{"keygen", "--out", "k2"}
                                                                     : args);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "");
  }
  // The key was written all the same: only its line was lost.
  EXPECT_TRUE(test::file_exists(dir.file("k1")));

  // run keeps its command's exit code, and its event, whatever the echo met.
  TempDir run_dir;
  open_receipt(run_dir);
  RunResult ran = vt_redirected(run_dir, "> /dev/full", {"run", "--receipt", "r.json", "--", "sh", "-c", "echo hi; exit 7"});
  EXPECT_EQ(ran.status, 7);
  EXPECT_EQ(ran.err, "[vouchtrail] recorded event 2 with exit code 7\n");
  EXPECT_EQ(test::load(run_dir.file("r.json")).events.size(), 2u);
}

}  // namespace
}  // namespace vt
