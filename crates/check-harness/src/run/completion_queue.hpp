// Case threads hand their completions to the main thread through this queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "report/events.hpp"

namespace check_harness {

struct Completion {
  std::size_t id = 0;  // the case's position in the run order
  CompletedCase done;
};

class CompletionQueue {
 public:
  void push(Completion completion) {
    {
      std::lock_guard guard(mutex_);
      items_.push_back(std::move(completion));
    }
    ready_.notify_one();
  }

  Completion pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty(); });
    return take_front();
  }

  // Empty when `deadline` passes first.
  std::optional<Completion> pop_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !items_.empty(); }))
      return std::nullopt;
    return take_front();
  }

 private:
  Completion take_front() {
    Completion front = std::move(items_.front());
    items_.pop_front();
    return front;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Completion> items_;
};

}  // namespace check_harness
