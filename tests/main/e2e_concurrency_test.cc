// Several vouchtrail processes on one receipt: concurrent writers take turns
// on the receipt's lock and lose no event, and a writer killed at any moment
// leaves the previous or the next complete receipt, never a partial one.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "format/json_reader.h"
#include "format/receipt_file.h"
#include "integrity/chain.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "main/e2e_util.h"
#include "os/clock.h"
#include "support/fakes.h"

namespace vt {
namespace {

using test::Child;
using test::load;
using test::RunResult;
using test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kKilled = 128 + SIGKILL;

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

// A receipt created long ago, with its key beside it, as prune would find it.
void create_expired_receipt(const std::string& path) {
  const test::FixedClock long_ago(os::system_clock().now() - std::chrono::hours(24 * 40));
  auto receipt = integrity::create_receipt({"old", "ci", "ticket 7", {}}, {30, true, {}}, long_ago);
  ASSERT_TRUE(receipt.ok());
  ASSERT_TRUE(format::write_receipt(path, receipt.value()).ok());
  auto key = integrity::generate_key_file();
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(integrity::write_key_file(format::default_key_path(path), key.value()).ok());
}

TEST(ConcurrencyTest, PruneAndRecordLeaveReceiptAndKeyTogether) {
  constexpr int kTrials = 15;
  std::mt19937 random(std::random_device{}());
  int recorded_first = 0;
  int refused_after = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    TempDir dir;
    const std::string receipt_path = dir.file("d/r.receipt.json");
    ASSERT_NO_FATAL_FAILURE(create_expired_receipt(receipt_path));
    // Either may start first, the other a random moment later.
    const std::vector<std::string> record_words = record_args(receipt_path, "late", "{\"step\":\"upload\"}");
    const std::vector<std::string> prune_words{"prune", "--dir", dir.file("d"), "--older-than", "30", "--confirm"};
    const bool record_first = random() % 2 == 0;
    auto first = std::make_unique<Child>(record_first ? record_words : prune_words, dir.file("first.err"));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    auto second = std::make_unique<Child>(record_first ? prune_words : record_words, dir.file("second.err"));
    Child& record = record_first ? *first : *second;
    Child& prune = record_first ? *second : *first;
    const std::string record_err = dir.file(record_first ? "first.err" : "second.err");
    EXPECT_EQ(prune.wait(), 0);
    const int record_status = record.wait();
    EXPECT_TRUE(record_status == 0 || record_status == 1) << record_status;
    (record_status == 0 ? recorded_first : refused_after)++;
    if (record_status == 1) {
      EXPECT_EQ(test::read_file(record_err),
                "error: could not read " + receipt_path + ": " + test::kMissingFile + "\n");
    }
    // Whatever the interleaving: both gone, never a receipt without its key.
    EXPECT_FALSE(test::file_exists(receipt_path));
    EXPECT_FALSE(test::file_exists(receipt_path + ".key"));
    EXPECT_EQ(test::names_in(dir.file("d")), std::vector<std::string>{});
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"d", "first.err", "second.err"}));
  }
  std::cout << "prune vs record: " << recorded_first << " recorded before the delete, " << refused_after
            << " refused after it\n";
}

TEST(ConcurrencyTest, OfConcurrentNewForOnePathExactlyOneSucceeds) {
  constexpr int kTrials = 5;
  constexpr int kCreators = 8;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    TempDir dir;
    const std::string receipt_path = dir.file("r.json");
    std::vector<std::unique_ptr<Child>> creators;
    for (int i = 0; i < kCreators; ++i) {
      creators.push_back(std::make_unique<Child>(
          std::vector<std::string>{"new", "--out", receipt_path, "--actor", "ci", "--authorization", "t",
                                   "--summary", "race " + std::to_string(i)},
          dir.file("new" + std::to_string(i) + ".err")));
    }
    int succeeded = 0;
    for (int i = 0; i < kCreators; ++i) {
      const int status = creators[i]->wait();
      const std::string err = test::read_file(dir.file("new" + std::to_string(i) + ".err"));
      if (status == 0) {
        ++succeeded;
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "error: " + receipt_path + " already exists; refusing to overwrite\n");
      }
    }
    EXPECT_EQ(succeeded, 1);
    std::vector<std::string> names = test::names_in(dir.path());
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".err"); });
    EXPECT_EQ(names, (std::vector<std::string>{"r.json", "r.json.key"}));
    EXPECT_EQ(integrity::verify_receipt(load(receipt_path)).message, "receipt is open and has no signature");
  }
}

TEST(ConcurrencyTest, OfConcurrentNewSharingOneKeyPathExactlyOneSucceeds) {
  constexpr int kTrials = 10;
  constexpr int kCreators = 4;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    TempDir dir;
    const std::string key_path = dir.file("shared.key");
    std::vector<std::unique_ptr<Child>> creators;
    for (int i = 0; i < kCreators; ++i) {
      creators.push_back(std::make_unique<Child>(
          std::vector<std::string>{"new", "--out", dir.file("r" + std::to_string(i) + ".json"), "--key", key_path,
                                   "--actor", "ci", "--authorization", "t", "--summary", "race"},
          dir.file("new" + std::to_string(i) + ".err")));
    }
    int winner = -1;
    for (int i = 0; i < kCreators; ++i) {
      const int status = creators[i]->wait();
      const std::string err = test::read_file(dir.file("new" + std::to_string(i) + ".err"));
      if (status == 0) {
        EXPECT_EQ(winner, -1) << "two new both took the key";
        winner = i;
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "error: " + key_path + " already exists; refusing to overwrite\n");
      }
    }
    ASSERT_NE(winner, -1);
    // The losers took their receipts back and left no temporary: only the
    // winner's receipt remains, and the key seals it.
    std::vector<std::string> names = test::names_in(dir.path());
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".err"); });
    const std::string receipt = "r" + std::to_string(winner) + ".json";
    EXPECT_EQ(names, (std::vector<std::string>{receipt, "shared.key"}));
    ASSERT_EQ(test::run_vouchtrail({"record", "--receipt", dir.file(receipt), "--tool", "t"}).status, 0);
    RunResult sealed = test::run_vouchtrail({"seal", "--receipt", dir.file(receipt), "--key", key_path});
    EXPECT_EQ(sealed.status, 0) << sealed.err;
  }
}

}  // namespace
}  // namespace vt
