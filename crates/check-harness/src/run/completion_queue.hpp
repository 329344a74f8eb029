// Case threads hand their completions to the main thread through this queue.
// The main thread takes every completion waiting in one go, so completions that
// arrive together cost it one wake-up, not one each. Reused workers go further:
// they add completions quietly and wake the main thread once per batch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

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
    // Costs no system call while the main thread is not waiting.
    ready_.notify_one();
  }

  // Adds a completion without waking the main thread; returns how many wait.
  std::size_t push_quietly(Completion completion) {
    std::lock_guard guard(mutex_);
    items_.push_back(std::move(completion));
    return items_.size();
  }

  // Ends the main thread's wait_for_news even when no completion waits (a
  // worker ended, or no case is left to claim).
  void wake() {
    {
      std::lock_guard guard(mutex_);
      ++news_;
    }
    ready_.notify_one();
  }

  // Waits until a completion or a wake() arrives, or `deadline` passes, and
  // takes every completion waiting.
  void wait_for_news(std::chrono::steady_clock::time_point deadline, std::vector<Completion>& taken) {
    taken.clear();
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return !items_.empty() || news_ != seen_news_; });
    seen_news_ = news_;
    swap_into(taken);
  }

  // Moves every waiting completion into `taken` (cleared first), in arrival
  // order; returns false when there was none.
  bool take_all(std::vector<Completion>& taken) {
    taken.clear();
    std::lock_guard guard(mutex_);
    return swap_into(taken);
  }

  // Waits for at least one completion, then takes all of them.
  void wait_all(std::vector<Completion>& taken) {
    taken.clear();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty(); });
    swap_into(taken);
  }

  // The same, giving up when `deadline` passes first (then `taken` is empty
  // and the result false).
  bool wait_all_until(std::chrono::steady_clock::time_point deadline, std::vector<Completion>& taken) {
    taken.clear();
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !items_.empty(); }))
      return false;
    return swap_into(taken);
  }

 private:
  // The caller's emptied vector takes the place of the taken one.
  bool swap_into(std::vector<Completion>& taken) {
    items_.swap(taken);
    return !taken.empty();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Completion> items_;
  std::size_t news_ = 0;  // wake() calls, and the count the main thread last saw
  std::size_t seen_news_ = 0;
};

}  // namespace check_harness
