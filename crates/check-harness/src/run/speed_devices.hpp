// The speed devices of the run on reused workers, each of which the benchmark
// build can switch off to measure what it buys (bench/report/devices_phase.sh;
// the figures are in docs/performance.md, "What each device of the reused
// workers buys"). Every other build has no switch: each device is the
// constant `true` below and costs no test.
#pragma once

namespace check_harness {

enum class SpeedDevice {
  // Workers claim the next case from a shared index; off, a worker waits for
  // the main thread's go-ahead before each case, the round trip a hand-over
  // through the main thread costs.
  ClaimIndex,
  // Completions wait for a batch before a worker wakes the main thread; off,
  // every completion wakes it.
  CompletionBatches,
  // The main thread sleeps on an eventfd that workers ring; off, it waits on
  // the completion queue's condition variable, woken by every completion.
  Doorbell,
  // The main thread also wakes every 100 ms to report; off, only when rung or
  // at a case's deadline (a price, not a gain: start lines come out late).
  ReportTick,
  // The kernel's thread name set only when its first 15 bytes change; off,
  // set for every case.
  ThreadNameCheck,
  // A worker keeps its capture buffer from case to case; off, a new one each.
  KeptCaptureBuffer,
  // The crash set-up put back before each case after the first; off, left as
  // the case before left it (a price: the set-up is what crash reports need).
  SignalSetUpRestore,
  // The crash set-up put back only when the case may have changed it
  // (crash/signal_set_up_watch.hpp); off, put back before every case.
  SignalSetUpWatch,
  // One write per wake-up of the main thread; off, one per report event.
  ReportBatches,
  // Workers beyond the first start only once the run has lasted a few
  // milliseconds; off, every worker starts with the run.
  LazyWorkers,
};

#if defined(VORN_CHECK_DEVICE_SWITCHES)
// Off when VORN_CHECK_DEVICES_OFF names the device (a comma-separated list of
// claim-index, completion-batches, doorbell, report-tick, thread-name-check,
// kept-capture-buffer, signal-set-up-restore, signal-set-up-watch,
// report-batches, lazy-workers), read once.
bool device_on(SpeedDevice device);
#else
constexpr bool device_on(SpeedDevice) {
  return true;
}
#endif

}  // namespace check_harness
