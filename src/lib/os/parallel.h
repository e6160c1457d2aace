#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <cstddef>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "result.h"

namespace vt::os {

// How many threads are worth starting for CPU-bound work: the processors
// the system has online, at least one.
size_t processor_count();

// Runs task(0) .. task(count - 1) on up to `workers` threads, the calling
// one among them, and returns the results in index order. Tasks start in
// index order; once one fails, no task after it starts, and the failure of
// the lowest index is the result. So the outcome is the one of running the
// tasks one after the other, stopping at the first failure; only tasks
// after that failure may have run as well. Tasks must be safe to run at the
// same time. A thread that cannot be started leaves its share to the
// others.
template <typename T>
Result<std::vector<T>> map_in_order(size_t count, size_t workers, const std::function<Result<T>(size_t)>& task) {
  std::vector<std::optional<Result<T>>> results(count);
  std::atomic<size_t> next{0};
  std::atomic<size_t> first_failure{count};
  auto work = [&] {
    for (;;) {
      const size_t index = next.fetch_add(1);
      if (index >= count || index > first_failure.load()) return;
      Result<T> result = task(index);
      if (!result.ok()) {
        size_t seen = first_failure.load();
        while (index < seen && !first_failure.compare_exchange_weak(seen, index)) {
        }
      }
      results[index].emplace(std::move(result));
    }
  };

  std::vector<std::thread> threads;
  const size_t helpers = std::min(workers, count) > 1 ? std::min(workers, count) - 1 : 0;
  for (size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();

  std::vector<T> values;
  values.reserve(count);
  for (std::optional<Result<T>>& result : results) {
    // Every task before the first failure ran, so the first gap comes after it.
    if (!result->ok()) return std::move(*result).error();
    values.push_back(std::move(*result).value());
  }
  return values;
}

// Runs task(0) .. task(count - 1) on up to `workers` threads of its own and
// hands each result to `emit`, on the calling thread, in index order, as
// soon as it and every result before it are done. No task starts more than
// `ahead` indices past the next result to emit, so at most that many
// results (and tasks) are held at once: a long list goes by in the memory
// of a few items. When no thread can be started, the calling thread does
// the tasks itself.
template <typename T>
void for_each_in_order(size_t count, size_t workers, size_t ahead, const std::function<T(size_t)>& task,
                       const std::function<void(size_t, T&)>& emit) {
  ahead = std::max<size_t>(ahead, 1);
  std::vector<std::optional<T>> slots(std::min(ahead, std::max<size_t>(count, 1)));
  std::mutex mutex;
  std::condition_variable changed;
  size_t next_task = 0;
  size_t next_emit = 0;
  auto work = [&] {
    for (;;) {
      size_t index;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return next_task >= count || next_task < next_emit + slots.size(); });
        if (next_task >= count) return;
        index = next_task++;
      }
      T result = task(index);
      {
        std::lock_guard lock(mutex);
        slots[index % slots.size()].emplace(std::move(result));
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::min(workers, count); ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  for (; next_emit < count;) {
    std::optional<T> result;
    if (threads.empty()) {
      result.emplace(task(next_emit));
    } else {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return slots[next_emit % slots.size()].has_value(); });
      result = std::move(slots[next_emit % slots.size()]);
      slots[next_emit % slots.size()].reset();
    }
    emit(next_emit, *result);
    {
      std::lock_guard lock(mutex);
      ++next_emit;
    }
    changed.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}

// Hands pieces of bytes, in order, to `consume` on a thread of its own, so
// that making the bytes and consuming them overlap. The thread starts with
// the first piece pushed; a stream that fits in the last piece, given to
// finish(), never starts one. At most `depth` pieces wait; consumed pieces
// come back through take() to be filled again, so a stream of any length
// is carried in a few pieces' memory. When no thread can be started,
// push() consumes on the caller's.
class ChunkPipe {
 public:
  ChunkPipe(std::function<void(std::string_view)> consume, size_t depth);
  ChunkPipe(const ChunkPipe&) = delete;
  ChunkPipe& operator=(const ChunkPipe&) = delete;
  ~ChunkPipe();
  // An empty buffer to fill, one consumed before when there is one.
  std::string take();
  void push(std::string piece);
  // Consumes `last` on the calling thread once every piece pushed before
  // it has been consumed, and ends the pipe: nothing may be pushed after.
  // Calling it again only consumes its `last`; the destructor calls it
  // when nobody did.
  void finish(std::string last = {});

 private:
  void work();

  std::function<void(std::string_view)> consume_;
  size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool started_ = false;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace vt::os
