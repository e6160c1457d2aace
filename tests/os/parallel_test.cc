#include "os/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vt::os {
namespace {

Error failure(size_t index) { return Error{ErrorKind::kIo, "task " + std::to_string(index)}; }

TEST(MapInOrderTest, ReturnsResultsInIndexOrderForAnyNumberOfWorkers) {
  for (size_t workers : {1, 2, 3, 8}) {
    for (size_t count : {0, 1, 2, 7, 100}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(count) + " tasks");
      auto squares = map_in_order<size_t>(count, workers, [](size_t i) { return Result<size_t>(i * i); });
      ASSERT_TRUE(squares.ok());
      ASSERT_EQ(squares.value().size(), count);
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(squares.value()[i], i * i);
    }
  }
}

TEST(MapInOrderTest, OneWorkerStopsAtTheFirstFailure) {
  std::vector<size_t> ran;
  auto result = map_in_order<int>(10, 1, [&](size_t i) -> Result<int> {
    ran.push_back(i);
    if (i == 2 || i == 6) return failure(i);
    return 0;
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "task 2");
  EXPECT_EQ(ran, (std::vector<size_t>{0, 1, 2}));
}

// Whichever failure happens first in time, the one of the lowest index is
// reported: task 1 fails only after task 5 has.
TEST(MapInOrderTest, ReportsTheLowestFailingIndexNotTheEarliestFailure) {
  std::mutex mutex;
  std::condition_variable changed;
  bool later_failed = false;
  std::atomic<size_t> started_after_failure{0};
  auto result = map_in_order<int>(40, 2, [&](size_t i) -> Result<int> {
    if (i == 5) {
      std::lock_guard lock(mutex);
      later_failed = true;
      changed.notify_all();
      return failure(i);
    }
    if (i == 1) {
      std::unique_lock lock(mutex);
      // Bounded, so that a broken pool fails the test instead of hanging it.
      changed.wait_for(lock, std::chrono::seconds(30), [&] { return later_failed; });
      return failure(i);
    }
    if (i > 6) ++started_after_failure;
    return 0;
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "task 1");
  // Task 6 may have been handed out before task 5 failed; none after it.
  EXPECT_EQ(started_after_failure.load(), 0u);
}

// Pieces arrive whole and in order, from the thread while the producer
// keeps going and the last one on the caller's, and buffers come back.
TEST(ChunkPipeTest, ConsumesEveryPieceInOrder) {
  for (size_t depth : {size_t{1}, size_t{4}}) {
    std::string consumed;
    std::string expected;
    ChunkPipe pipe([&](std::string_view piece) { consumed.append(piece).push_back('|'); }, depth);
    size_t reused = 0;
    for (int k = 0; k < 200; ++k) {
      std::string piece = pipe.take();
      reused += piece.capacity() > 0;
      piece.assign(static_cast<size_t>(k % 7) * 1000 + 1, static_cast<char>('a' + k % 26));
      expected.append(piece).push_back('|');
      pipe.push(std::move(piece));
    }
    pipe.finish("end");
    EXPECT_EQ(consumed, expected + "end|") << depth;
    EXPECT_GT(reused, 0u) << depth;
  }
}

// Results come out in index order, however the tasks finish, and no task
// runs further ahead of the output than allowed.
TEST(ForEachInOrderTest, EmitsInOrderAndStaysWithinItsWindow) {
  for (size_t workers : {size_t{0}, size_t{1}, size_t{4}}) {
    SCOPED_TRACE(workers);
    constexpr size_t kCount = 200;
    constexpr size_t kAhead = 3;
    std::atomic<size_t> emitted{0};
    std::atomic<size_t> too_far{0};
    std::vector<size_t> order;
    for_each_in_order<size_t>(
        kCount, workers, kAhead,
        [&](size_t index) {
          if (index >= emitted.load() + kAhead) ++too_far;
          // Later tasks often finish first.
          if (index % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          return index * 2;
        },
        [&](size_t index, size_t& result) {
          EXPECT_EQ(result, index * 2);
          order.push_back(index);
          ++emitted;
        });
    ASSERT_EQ(order.size(), kCount);
    for (size_t k = 0; k < kCount; ++k) EXPECT_EQ(order[k], k);
    EXPECT_EQ(too_far.load(), 0u);
  }
}

}  // namespace
}  // namespace vt::os
