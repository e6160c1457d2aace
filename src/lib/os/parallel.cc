/*
 * Carries pieces from a producer to one consumer thread through a bounded queue. push() blocks
 * while the queue is full; work() consumes with the mutex released and puts the emptied strings
 * where take() finds them. One condition variable serves both directions, hence notify_all.
 * finish() closes the queue and joins the thread before it consumes the last piece, which keeps
 * the order.
 */
#include "os/parallel.h"

namespace vt::os {

size_t processor_count() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

ChunkPipe::ChunkPipe(std::function<void(std::string_view)> consume, size_t depth)
    : consume_(std::move(consume)), depth_(depth == 0 ? 1 : depth) {}

ChunkPipe::~ChunkPipe() {
  if (!closed_) finish();
}

std::string ChunkPipe::take() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return std::string();
  std::string piece = std::move(spare_.back());
  spare_.pop_back();
  return piece;
}

void ChunkPipe::push(std::string piece) {
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // Consumed on the caller's thread instead.
    }
  }
  if (!thread_.joinable()) {
    consume_(piece);
    piece.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(piece));
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.size() < depth_; });
  waiting_.push_back(std::move(piece));
  changed_.notify_all();
}

void ChunkPipe::finish(std::string last) {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (!last.empty()) consume_(last);
}

void ChunkPipe::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
    // Reached with an empty queue only once closed, so pieces still waiting at finish() are
    // consumed before the thread ends.
    if (waiting_.empty()) return;
    std::string piece = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    consume_(piece);
    piece.clear();
    lock.lock();
    spare_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

}  // namespace vt::os
