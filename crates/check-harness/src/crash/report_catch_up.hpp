// Reused workers leave their results to the main thread, which reports them in
// batches, so when a case crashes the report may lag behind the run. The
// fatal-signal handler first asks the reporting thread to catch up (the
// results it holds, and the start lines of the cases running) and waits for
// it a bounded time: what precedes the crash report is then what a run with a
// thread per case would show.
#pragma once

#include <cstdint>

namespace check_harness {

// Held by the reporting thread while it reports late. A crash handler rings
// `wake_fd` (an eventfd that thread's waits watch) to ask.
class ReportCatchUp {
 public:
  explicit ReportCatchUp(int wake_fd);
  ~ReportCatchUp();
  ReportCatchUp(const ReportCatchUp&) = delete;
  ReportCatchUp& operator=(const ReportCatchUp&) = delete;

  // Around each batch the reporting thread writes: a request that came before
  // the batch began is answered once the batch is out.
  void batch_begins();
  void batch_written();

 private:
  std::uint32_t asked_ = 0;
};

// Async-signal-safe, for the thread that reports a crash: asks the reporting
// thread to catch up and waits until it has, or a few seconds at most.
// Returns at once when no thread reports late, and on that thread itself.
void let_report_catch_up();

}  // namespace check_harness
