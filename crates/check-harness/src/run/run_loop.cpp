#include "run/run_loop.hpp"

#include <deque>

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
    for (Slot& slot : slots_) {
      if (slot.running && slot.thread)
        ::pthread_detach(*slot.thread);
    }
  }

  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void run() {
    const std::size_t concurrency = settings_.concurrency == 0 ? 1 : settings_.concurrency;
    const bool with_deadlines = concurrency > 1;
    std::size_t next = 0;
    while (next < cases_.size() || running_ > 0) {
      while (running_ < concurrency && next < cases_.size())
        launch(next++, with_deadlines);
      Completion completion = wait_for_completion();
      Slot& slot = slots_[completion.id];
      slot.running = false;
      --running_;
      if (slot.thread)
        ::pthread_join(*slot.thread, nullptr);
      const bool failed = is_failure(completion.done.result.outcome);
      const CompletedCase& kept = state_.record(completion.done);
      events_.emit(&Formatter::case_finished, kept, state_);
      if (failed && settings_.fail_fast)
        return;
    }
  }

 private:
  struct Slot {
    std::optional<pthread_t> thread;
    bool running = false;
  };
  struct Deadline {
    std::size_t id;
    std::chrono::steady_clock::time_point when;
  };

  void launch(std::size_t id, bool with_deadline) {
    events_.emit(&Formatter::case_started, cases_[id]);
    Slot& slot = slots_[id];
    slot.running = true;
    ++running_;
    slot.thread = launcher_.launch(id, cases_[id]);
    if (with_deadline && slot.thread) {
      deadlines_.push_back({id, std::chrono::steady_clock::now() + settings_.time_out_warning_after});
    }
  }

  // Deadlines share one length and are pushed at launch, so the queue stays
  // ordered by expiry and only its front ever needs watching.
  Completion wait_for_completion() {
    CompletionQueue& queue = launcher_.queue();
    while (true) {
      while (!deadlines_.empty() && !slots_[deadlines_.front().id].running)
        deadlines_.pop_front();
      if (deadlines_.empty())
        return queue.pop();
      if (std::optional<Completion> completion = queue.pop_until(deadlines_.front().when)) {
        return std::move(*completion);
      }
      const auto now = std::chrono::steady_clock::now();
      while (!deadlines_.empty() && deadlines_.front().when <= now) {
        const std::size_t id = deadlines_.front().id;
        deadlines_.pop_front();
        if (slots_[id].running)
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
};

}  // namespace

ConsoleState execute_run(Selection selection, std::optional<std::uint64_t> shuffle_seed,
                         const LoopSettings& settings, EventFanOut& events) {
  const auto start = std::chrono::steady_clock::now();
  ConsoleState state;
  state.total = selection.kept.size();
  state.filtered_out = selection.filtered_out;
  events.emit(&Formatter::run_started, state.total, shuffle_seed);
  if (shuffle_seed)
    shuffle_cases(selection.kept, *shuffle_seed);

  RunLoop(std::move(selection.kept), settings, events, state).run();

  state.duration = std::chrono::steady_clock::now() - start;
  events.emit(&Formatter::run_finished, state);
  return state;
}

}  // namespace check_harness
