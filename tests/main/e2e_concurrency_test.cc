// Several vouchtrail processes on one receipt: concurrent writers take turns
// on the receipt's lock and lose no event, and a writer killed at any moment
// leaves the previous or the next complete receipt, never a partial one.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "format/json_reader.h"
#include "integrity/chain.h"
#include "integrity/verify.h"
#include "main/e2e_util.h"

extern char** environ;

namespace vt {
namespace {

using test::RunResult;
using test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kKilled = 128 + SIGKILL;

// A vouchtrail process that the test does not wait for, so that it can be
// killed at any moment. Standard input is the null device; its standard error
// goes to `err_path` for diagnosis, standard output is discarded.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& err_path) {
    std::vector<std::string> words{VT_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = ::posix_spawn(&pid_, VT_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << VT_BINARY << ": error " << rc;
      pid_ = -1;
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill();
      wait();
    }
  }

  void kill() const {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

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

void create_receipt_file(const std::string& path) {
  RunResult created = test::run_vouchtrail({"new", "--out", path, "--actor", "ci",
                                            "--authorization", "ticket 7", "--summary",
                                            "concurrent writers"});
  ASSERT_EQ(created.status, 0) << created.err;
}

std::vector<std::string> record_args(const std::string& path, const std::string& tool,
                                     const std::string& input_json) {
  return {"record", "--receipt", path, "--tool", tool, "--input-json", input_json};
}

// Parses a stored receipt and checks its chain; fails the test otherwise.
std::optional<format::Receipt> parse_whole(const std::string& bytes) {
  auto receipt = format::parse_receipt(bytes);
  EXPECT_TRUE(receipt.ok()) << receipt.error().message << "\n" << bytes;
  if (!receipt.ok()) return std::nullopt;
  Status chain = integrity::check_chain(receipt.value());
  EXPECT_TRUE(chain.ok()) << chain.error().message;
  if (!chain.ok()) return std::nullopt;
  return std::move(receipt).value();
}

uint64_t member_number(const format::JsonValue& value, const std::string& name) {
  const auto* object = std::get_if<format::JsonObject>(&value.storage());
  if (object == nullptr) return UINT64_MAX;
  auto it = object->find(name);
  if (it == object->end()) return UINT64_MAX;
  const auto* number = std::get_if<format::JsonNumber>(&it->second.storage());
  return number != nullptr ? number->as_unsigned() : UINT64_MAX;
}

TEST(ConcurrencyTest, ParallelWritersLoseNoEvent) {
  constexpr int kWriters = 8;
  constexpr int kRecordsPerWriter = 25;
  constexpr int kRunners = 4;
  constexpr size_t kEvents = kWriters * kRecordsPerWriter + kRunners;

  TempDir dir;
  const std::string receipt_path = dir.file("r.json");
  ASSERT_NO_FATAL_FAILURE(create_receipt_file(receipt_path));

  std::mutex failures_mutex;
  std::vector<std::string> failures;
  auto expect_success = [&](const RunResult& result, const std::string& what) {
    if (result.status == 0) return;
    std::lock_guard<std::mutex> guard(failures_mutex);
    failures.push_back(what + ": status " + std::to_string(result.status) + ": " + result.err);
  };

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int n = 0; n < kRecordsPerWriter; ++n) {
        std::string input =
            "{\"writer\":" + std::to_string(w) + ",\"n\":" + std::to_string(n) + "}";
        expect_success(test::run_vouchtrail(
                           record_args(receipt_path, "writer-" + std::to_string(w), input)),
                       "record " + input);
      }
    });
  }
  for (int r = 0; r < kRunners; ++r) {
    threads.emplace_back([&, r] {
      RunResult ran = test::run_vouchtrail({"run", "--receipt", receipt_path, "--tool",
                                            "runner-" + std::to_string(r), "--", "sh", "-c",
                                            "sleep 0.05; echo x"});
      expect_success(ran, "run " + std::to_string(r));
      if (ran.status == 0 && ran.out != "x\n") {
        std::lock_guard<std::mutex> guard(failures_mutex);
        failures.push_back("run " + std::to_string(r) + " echoed " + ran.out);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;

  std::optional<format::Receipt> receipt = parse_whole(test::read_file(receipt_path));
  ASSERT_TRUE(receipt.has_value());
  ASSERT_EQ(receipt->events.size(), kEvents);
  // Each writer's own events keep its order; together they are all there.
  std::map<std::string, std::vector<uint64_t>> seen;
  for (size_t i = 0; i < receipt->events.size(); ++i) {
    const format::Event& event = receipt->events[i];
    EXPECT_EQ(event.sequence, i + 1);
    seen[event.tool].push_back(member_number(event.input, "n"));
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kWriters + kRunners));
  for (int w = 0; w < kWriters; ++w) {
    std::vector<uint64_t> expected(kRecordsPerWriter);
    for (int n = 0; n < kRecordsPerWriter; ++n) expected[n] = static_cast<uint64_t>(n);
    EXPECT_EQ(seen["writer-" + std::to_string(w)], expected) << "writer " << w;
  }
  for (int r = 0; r < kRunners; ++r) EXPECT_EQ(seen["runner-" + std::to_string(r)].size(), 1u);

  RunResult sealed = test::run_vouchtrail({"seal", "--receipt", receipt_path});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(sealed.out, "Sealed " + receipt_path + " \xC2\xB7 " + std::to_string(kEvents) +
                            " events\n");
  RunResult verified = test::run_vouchtrail({"verify", receipt_path});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  EXPECT_EQ(verified.out.rfind("VALID  ", 0), 0u) << verified.out;
}

// Kill trials share one shape: note the file, start the command, kill it
// after a random delay, and judge what the file holds now. Delays spread
// from 0 to a little more than the command's usual duration, so the kill
// lands before, during and after its write. The loop stops at `max_trials`
// or at the time budget, whichever comes first, so a slow machine (or the
// sanitizer build) runs fewer trials rather than a long test.
struct KillPlan {
  int max_trials;
  Clock::duration budget;
};

// Runs the kill trials. `prepare` resets the file before a trial when the
// command can succeed only once; `judge` receives the bytes before and
// after a trial and returns whether the command's change was applied.
template <typename Prepare, typename Judge>
void run_kill_trials(const TempDir& dir, const std::vector<std::string>& args,
                     const KillPlan& plan, Prepare prepare, Judge judge, const char* name) {
  const std::string receipt_path = dir.file("r.json");
  const std::string err_path = dir.file("child.err");

  // The command's usual duration here, from the median of three whole runs
  // (their results are judged like any trial).
  std::vector<Clock::duration> whole_runs;
  for (int i = 0; i < 3; ++i) {
    prepare();
    std::string before = test::read_file(receipt_path);
    Clock::time_point start = Clock::now();
    Child child(args, err_path);
    int status = child.wait();
    whole_runs.push_back(Clock::now() - start);
    ASSERT_EQ(status, 0) << test::read_file(err_path);
    ASSERT_TRUE(judge(before, test::read_file(receipt_path)));
  }
  std::sort(whole_runs.begin(), whole_runs.end());
  const auto usual = std::chrono::duration_cast<std::chrono::microseconds>(whole_runs[1]);

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int64_t> delay_us(0, usual.count() * 5 / 4);
  int trials = 0;
  int finished = 0;         // the kill came after the command ended
  int killed_unchanged = 0;  // killed before its replacement of the file
  int killed_applied = 0;    // killed after it
  // Killed while the temporary file was being written: it is left behind
  // with content that no earlier trial left there.
  int killed_mid_write = 0;
  const std::string temporary_path = receipt_path + ".tmp";
  std::string last_temporary;
  const Clock::time_point deadline = Clock::now() + plan.budget;
  for (; trials < plan.max_trials && Clock::now() < deadline; ++trials) {
    SCOPED_TRACE("trial " + std::to_string(trials));
    prepare();
    const std::string before = test::read_file(receipt_path);
    Child child(args, err_path);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    child.kill();
    int status = child.wait();
    // Finished before the kill, or killed; a command that failed on its
    // own (a stale temporary file it could not replace, say) is a fault.
    ASSERT_TRUE(status == 0 || status == kKilled)
        << "status " << status << ": " << test::read_file(err_path);
    const std::string after = test::read_file(receipt_path);
    if (status == 0) {
      ++finished;
      ASSERT_TRUE(judge(before, after));
    } else if (after == before) {
      ++killed_unchanged;
      if (test::file_exists(temporary_path)) {
        std::string temporary = test::read_file(temporary_path);
        if (temporary != last_temporary) ++killed_mid_write;
        last_temporary = std::move(temporary);
      }
    } else {
      ASSERT_TRUE(judge(before, after));
      ++killed_applied;
    }
  }
  std::cout << "[" << name << "] " << trials << " trials (usual run " << usual.count() / 1000
            << " ms): " << finished << " finished before the kill, " << killed_unchanged
            << " killed leaving the receipt as it was (" << killed_mid_write
            << " of them with a fresh temporary file), " << killed_applied
            << " killed after replacing it\n";
  EXPECT_GT(trials, 0);
}

TEST(ConcurrencyTest, KilledRecordLeavesOldOrNewReceipt) {
  TempDir dir;
  const std::string receipt_path = dir.file("r.json");
  ASSERT_NO_FATAL_FAILURE(create_receipt_file(receipt_path));
  const std::vector<std::string> args =
      record_args(receipt_path, "crash", "{\"token\":\"hidden\",\"n\":1}");

  auto judge = [](const std::string& before, const std::string& after) {
    std::optional<format::Receipt> old_receipt = parse_whole(before);
    std::optional<format::Receipt> new_receipt = parse_whole(after);
    if (!old_receipt || !new_receipt) return false;
    // One more event, appended to the events that were there.
    EXPECT_EQ(new_receipt->events.size(), old_receipt->events.size() + 1);
    if (new_receipt->events.size() != old_receipt->events.size() + 1) return false;
    EXPECT_TRUE(std::equal(old_receipt->events.begin(), old_receipt->events.end(),
                           new_receipt->events.begin()));
    EXPECT_EQ(new_receipt->events.back().tool, "crash");
    EXPECT_EQ(new_receipt->subject, old_receipt->subject);
    EXPECT_EQ(new_receipt->receipt_id, old_receipt->receipt_id);
    return !::testing::Test::HasFailure();
  };
  ASSERT_NO_FATAL_FAILURE(
      run_kill_trials(dir, args, {120, std::chrono::seconds(4)}, [] {}, judge, "record"));

  // A temporary file left by a killed writer does not stop the next one,
  // which replaces the receipt and leaves no temporary file behind.
  std::optional<format::Receipt> last = parse_whole(test::read_file(receipt_path));
  ASSERT_TRUE(last.has_value());
  RunResult recorded = test::run_vouchtrail(args);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  std::optional<format::Receipt> next = parse_whole(test::read_file(receipt_path));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->events.size(), last->events.size() + 1);
  EXPECT_FALSE(test::file_exists(receipt_path + ".tmp"));
}

TEST(ConcurrencyTest, KilledSealLeavesOpenOrSealedReceipt) {
  TempDir dir;
  const std::string receipt_path = dir.file("r.json");
  ASSERT_NO_FATAL_FAILURE(create_receipt_file(receipt_path));
  for (const char* tool : {"build", "upload"}) {
    RunResult recorded = test::run_vouchtrail(record_args(receipt_path, tool, "{\"ok\":true}"));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
  }
  const std::string open_bytes = test::read_file(receipt_path);

  // Every trial seals the same open receipt again.
  auto prepare = [&] { test::write_file(receipt_path, open_bytes); };
  auto judge = [&](const std::string& before, const std::string& after) {
    EXPECT_EQ(before, open_bytes);
    std::optional<format::Receipt> open_receipt = parse_whole(before);
    std::optional<format::Receipt> sealed = parse_whole(after);
    if (!open_receipt || !sealed) return false;
    EXPECT_EQ(sealed->state, format::ReceiptState::kSealed);
    EXPECT_EQ(sealed->events, open_receipt->events);
    integrity::VerificationReport report = integrity::verify_receipt(*sealed);
    EXPECT_TRUE(report.valid) << report.message;
    return !::testing::Test::HasFailure();
  };
  ASSERT_NO_FATAL_FAILURE(run_kill_trials(dir, {"seal", "--receipt", receipt_path},
                                          {80, std::chrono::seconds(3)}, prepare, judge, "seal"));
}

TEST(ConcurrencyTest, RunAfterSealIsRefusedWithoutRunningTheCommand) {
  TempDir dir;
  const std::string receipt_path = dir.file("r.json");
  ASSERT_NO_FATAL_FAILURE(create_receipt_file(receipt_path));
  ASSERT_EQ(test::run_vouchtrail(record_args(receipt_path, "build", "null")).status, 0);
  ASSERT_EQ(test::run_vouchtrail({"seal", "--receipt", receipt_path}).status, 0);
  const std::string sealed = test::read_file(receipt_path);

  const std::string marker = dir.file("ran");
  RunResult ran =
      test::run_vouchtrail({"run", "--receipt", receipt_path, "--", "touch", marker});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "error: receipt is sealed; start a new receipt\n");
  EXPECT_FALSE(test::file_exists(marker));
  EXPECT_EQ(test::read_file(receipt_path), sealed);
}

}  // namespace
}  // namespace vt
