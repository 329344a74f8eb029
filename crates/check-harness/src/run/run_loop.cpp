#include "run/run_loop.hpp"

#include <deque>
#include <optional>
#include <vector>

#include "crash/report_catch_up.hpp"
#include "run/shuffle.hpp"
#include "run/speed_devices.hpp"
#include "run/worker_pool.hpp"

namespace check_harness {

namespace {

// The step both loops take for each completion: the result recorded and
// reported. Returns whether the run stops there (a failure under fail fast).
bool report_completion(Completion& completion, bool fail_fast, ConsoleState& state, EventFanOut& events) {
  const bool failed = is_failure(completion.done.result.outcome);
  const CompletedCase& kept = state.record(completion.done);
  events.emit(&Formatter::case_finished, kept, state);
  return failed && fail_fast;
}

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
        launcher_.queue().wait_all(batch);
      }
      // One write for everything this wake-up reports, and for the start
      // lines of the cases launched next, which come before their spawn.
      events_.begin_batch();
      finished.clear();
      bool stop = false;
      for (Completion& completion : batch) {
        finished.push_back(completion.id);
        slots_[completion.id].abandon = completion.abandon_thread;
        --running_;
        if (cases_[completion.id].exclusive)
          exclusive_running_ = false;
        if (report_completion(completion, settings_.fail_fast, state_, events_)) {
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
    bool abandon = false;              // its thread may never end: let go, not joined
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
      slots_[id].thread = launcher_.launch(id, cases_[id]);
      if (with_deadlines && slots_[id].thread)
        deadlines_.push_back({id, std::chrono::steady_clock::now() + settings_.time_out_warning_after});
    }
  }

  void join(const std::vector<std::size_t>& finished) {
    for (const std::size_t id : finished) {
      if (std::optional<CaseThread>& thread = slots_[id].thread) {
        if (slots_[id].abandon) {
          launcher_.abandon(*thread);
        } else {
          launcher_.join(*thread);
        }
        thread.reset();
      }
    }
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
  bool exclusive_running_ = false;
};

// The same run on reused workers (run/worker_pool.hpp). The main thread wakes
// for a batch of completions or a deadline of its own, not for each case, and
// reports in one write per wake-up what happened since the last: each
// finished case after its start, then the starts of the cases running now.
// With one thread the report therefore holds the same lines in the same
// order as a run with a new thread per case; a start line only comes out up
// to kReportTick after its case began (with capture off, before the case
// runs, since its output goes straight out), or when a case crashes, before its
// crash report (crash/report_catch_up.hpp).
class WorkerRunLoop {
 public:
  WorkerRunLoop(std::vector<CheckCase> cases, const LoopSettings& settings, EventFanOut& events,
                ConsoleState& state)
      : settings_(settings),
        events_(events),
        state_(state),
        pool_(std::move(cases), settings.concurrency == 0 ? 1 : settings.concurrency, settings.case_settings,
              settings.fail_fast, settings.spawn),
        catch_up_(pool_.doorbell_fd()),
        warned_(pool_.cases().size(), false) {}

  ~WorkerRunLoop() { events_.cancel_batch(); }
  WorkerRunLoop(const WorkerRunLoop&) = delete;
  WorkerRunLoop& operator=(const WorkerRunLoop&) = delete;

  void run() {
    const std::vector<CheckCase>& cases = pool_.cases();
    const bool with_deadlines = settings_.concurrency > 1;
    std::vector<Completion> batch;
    std::size_t received = 0;
    while (received < cases.size()) {
      pool_.staff();
      pool_.wait(next_wake(with_deadlines), batch);
      catch_up_.batch_begins();
      if (device_on(SpeedDevice::ReportBatches))
        events_.begin_batch();
      for (Completion& completion : batch) {
        announce_up_to(completion.id + 1);
        ++received;
        if (completion.abandon_thread)
          pool_.let_go(completion.id);
        if (report_completion(completion, settings_.fail_fast, state_, events_)) {
          events_.end_batch();
          return;  // the pool lets the cases still running finish on their own
        }
      }
      announce_up_to(pool_.claimed());
      if (with_deadlines)
        warn_overdue();
      events_.end_batch();
      catch_up_.batch_written();
      pool_.started_reported(announced_);
    }
    pool_.join_all();
  }

 private:
  // How long a result or a start line may wait for the main thread to wake.
  static constexpr std::chrono::milliseconds kReportTick{100};

  void announce_up_to(std::size_t end) {
    for (; announced_ < end; ++announced_)
      events_.emit(&Formatter::case_started, pool_.cases()[announced_]);
  }

  std::chrono::steady_clock::time_point next_wake(bool with_deadlines) {
    auto wake = std::chrono::steady_clock::now() +
                (device_on(SpeedDevice::ReportTick) ? kReportTick : std::chrono::milliseconds(3'600'000));
    wake = std::min(wake, pool_.next_staffing());
    if (!with_deadlines)
      return wake;
    pool_.running(running_);
    for (const RunningCase& running : running_) {
      if (!warned_[running.id])
        wake = std::min(wake, running.since + settings_.time_out_warning_after);
    }
    return wake;
  }

  void warn_overdue() {
    const auto now = std::chrono::steady_clock::now();
    pool_.running(running_);
    for (const RunningCase& running : running_) {
      if (warned_[running.id] || running.since + settings_.time_out_warning_after > now)
        continue;
      warned_[running.id] = true;
      events_.emit(&Formatter::case_timed_out, pool_.cases()[running.id]);
    }
  }

  const LoopSettings& settings_;
  EventFanOut& events_;
  ConsoleState& state_;
  WorkerPool pool_;
  // Gone before the pool: a crash handler must not ring a closed doorbell.
  ReportCatchUp catch_up_;
  std::vector<bool> warned_;  // per case: its time-out warning is out
  std::vector<RunningCase> running_;
  std::size_t announced_ = 0;  // cases whose start is reported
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

  if (settings.case_settings.reuse_threads) {
    WorkerRunLoop(std::move(selection.kept), settings, events, state).run();
  } else {
    RunLoop(std::move(selection.kept), settings, events, state).run();
  }

  state.duration = std::chrono::steady_clock::now() - start;
  events.emit(&Formatter::run_finished, state);
  return state;
}

}  // namespace check_harness
