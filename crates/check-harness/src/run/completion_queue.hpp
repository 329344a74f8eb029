// Case threads hand their completions to the main thread through this queue.
// The main thread takes every completion waiting in one go, so completions that
// arrive together cost it one wake-up, not one each. Reused workers go further:
// the main thread does not wait on this queue but on a doorbell
// (run/doorbell.hpp) that they ring once per batch, so a push wakes nobody.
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
  // The case's thread may never end (a thread of the case called exit and
  // waits for good): the run lets it go instead of joining it.
  bool abandon_thread = false;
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

  // How many completions wait.
  std::size_t size() {
    std::lock_guard guard(mutex_);
    return items_.size();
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
};

}  // namespace check_harness
