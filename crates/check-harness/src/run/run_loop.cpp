#include "run/run_loop.hpp"

#include <deque>
#include <optional>
#include <vector>

#include "run/shuffle.hpp"

namespace check_harness {

namespace {

class RunLoop {
 public:
  RunLoop(std::vector<CheckCase> cases, const LoopSettings& settings, EventFanOut& events,
          ConsoleState& state)
      : cases_(std::move(cases)),
        settings_(settings),
        events_(events),
        state_(state),
        launcher_(settings.case_settings, settings.spawn),
        slots_(cases_.size()) {}

  // Cases still running here were abandoned (fail fast, or an output error
  // unwinding the run); their threads finish on their own.
  ~RunLoop() {
    events_.cancel_batch();
    for (Slot& slot : slots_) {
      if (slot.thread)
        launcher_.abandon(*slot.thread);
    }
  }

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void run() {
    const std::size_t concurrency = settings_.concurrency == 0 ? 1 : settings_.concurrency;
    const bool with_deadlines = concurrency > 1;
    std::vector<Completion> batch;
    std::vector<std::size_t> finished;
    batch.reserve(concurrency);
    finished.reserve(concurrency);
    std::size_t next = 0;
    while (true) {
      launch_up_to(concurrency, next, with_deadlines);
      if (running_ == 0)
        return;
      if (with_deadlines) {
        wait_for_completions(batch);
      } else {
        wait_alone(batch);
      }
      // One write for everything this wake-up reports, and for the start
      // lines of the cases launched next, which come before their spawn.
      events_.begin_batch();
      finished.clear();
      bool stop = false;
      for (Completion& completion : batch) {
        finished.push_back(completion.id);
        --running_;
        if (cases_[completion.id].exclusive)
          exclusive_running_ = false;
        const bool failed = is_failure(completion.done.result.outcome);
        const CompletedCase& kept = state_.record(completion.done);
        events_.emit(&Formatter::case_finished, kept, state_);
        if (failed && settings_.fail_fast) {
          stop = true;
          break;
        }
      }
      if (stop) {
        events_.end_batch();
        join(finished);
        return;
      }
      // The report came first: by the time it is written the finished
      // threads have usually exited, and joining them does not block.
      join(finished);
    }
  }

 private:
  struct Slot {
    std::optional<CaseThread> thread;  // set while its thread is alive and not yet joined
  };
  struct Deadline {
    std::size_t id;
    std::chrono::steady_clock::time_point when;
  };

  // Reports the start of every case it launches before spawning any: the start
  // lines go out in one write, with the results of the batch that freed their
  // places.
  void launch_up_to(std::size_t concurrency, std::size_t& next, bool with_deadlines) {
    const std::size_t first = next;
    events_.begin_batch();
    while (running_ < concurrency && next < cases_.size() && !exclusive_running_) {
      // A case that must run alone waits until every case before it has
      // finished, and holds back the ones after it until it has.
      if (cases_[next].exclusive) {
        if (running_ > 0)
          break;
        exclusive_running_ = true;
      }
      events_.emit(&Formatter::case_started, cases_[next]);
      ++running_;
      ++next;
    }
    events_.end_batch();
    for (std::size_t id = first; id < next; ++id) {
      newest_ = id;
      slots_[id].thread = launcher_.launch(id, cases_[id]);
      if (with_deadlines && slots_[id].thread)
        deadlines_.push_back({id, std::chrono::steady_clock::now() + settings_.time_out_warning_after});
    }
  }

  void join(const std::vector<std::size_t>& finished) {
    for (const std::size_t id : finished) {
      if (std::optional<CaseThread>& thread = slots_[id].thread) {
        launcher_.join(*thread);
        thread.reset();
      }
    }
  }

  // With one case at a time there is no deadline to watch, and the case's
  // thread ending is the one wake-up: the completion is already queued by then.
  void wait_alone(std::vector<Completion>& batch) {
    CompletionQueue& queue = launcher_.queue();
    if (queue.take_all(batch))
      return;  // ignored, or run on this thread
    if (std::optional<CaseThread>& thread = slots_[newest_].thread) {
      launcher_.join(*thread);
      thread.reset();
    }
    queue.wait_all(batch);
  }

  // Deadlines share one length and are pushed at launch, so the queue stays
  // ordered by expiry and only its front ever needs watching.
  void wait_for_completions(std::vector<Completion>& batch) {
    CompletionQueue& queue = launcher_.queue();
    while (true) {
      while (!deadlines_.empty() && !slots_[deadlines_.front().id].thread)
        deadlines_.pop_front();
      if (deadlines_.empty()) {
        queue.wait_all(batch);
        return;
      }
      if (queue.wait_all_until(deadlines_.front().when, batch))
        return;
      const auto now = std::chrono::steady_clock::now();
      while (!deadlines_.empty() && deadlines_.front().when <= now) {
        const std::size_t id = deadlines_.front().id;
        deadlines_.pop_front();
        if (slots_[id].thread)
          events_.emit(&Formatter::case_timed_out, cases_[id]);
      }
    }
  }

  std::vector<CheckCase> cases_;
  const LoopSettings& settings_;
  EventFanOut& events_;
  ConsoleState& state_;
  CaseLauncher launcher_;
  std::vector<Slot> slots_;
  std::deque<Deadline> deadlines_;
  std::size_t running_ = 0;
  std::size_t newest_ = 0;  // the case launched last
  bool exclusive_running_ = false;
};

}  // namespace

ConsoleState execute_run(Selection selection, std::optional<std::uint64_t> shuffle_seed,
                         const LoopSettings& settings, EventFanOut& events) {
  const auto start = std::chrono::steady_clock::now();
  ConsoleState state;
  state.total = selection.kept.size();
  state.filtered_out = selection.filtered_out;
  state.keep_successes = settings.keep_successes;
  events.emit(&Formatter::run_started, state.total, shuffle_seed);
  if (shuffle_seed)
    shuffle_cases(selection.kept, *shuffle_seed);

  RunLoop(std::move(selection.kept), settings, events, state).run();

  state.duration = std::chrono::steady_clock::now() - start;
  events.emit(&Formatter::run_finished, state);
  return state;
}

}  // namespace check_harness
