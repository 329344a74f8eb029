// The run: start report, optional shuffle, launching cases up to the
// concurrency, collecting completions, time-out warnings, fail fast, and the
// final report. Only the thread that calls execute_run emits events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "run/case_runner.hpp"
#include "report/events.hpp"
#include "report/output.hpp"
#include "run/selection.hpp"

namespace check_harness {

struct LoopSettings {
  std::size_t concurrency = 1;
  bool fail_fast = false;
  CaseSettings case_settings;
  SpawnFunction spawn = &::pthread_create;
  // How long a case may run, with several threads, before its warning.
  std::chrono::nanoseconds time_out_warning_after = std::chrono::seconds(60);
};

// Hands every event to each formatter in turn, then flushes the console so
// that a started line is visible while its case runs. A formatter's write
// failure propagates as OutputError.
class EventFanOut {
 public:
  EventFanOut(Output& console, std::vector<Formatter*> formatters)
      : console_(console), formatters_(std::move(formatters)) {}

  void discovery_started();
  void case_discovered(const CheckCase& desc);
  void discovery_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored);
  void run_started(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed);
  void case_started(const CheckCase& desc);
  void case_timed_out(const CheckCase& desc);
  void case_finished(const CompletedCase& done, const ConsoleState& state);
  void run_finished(const ConsoleState& state);

 private:
  Output& console_;
  std::vector<Formatter*> formatters_;
};

// Runs the selected cases, permuted first when a shuffle seed exists, and
// returns the final console state; the run succeeded when state.failed is 0.
ConsoleState execute_run(Selection selection, std::optional<std::uint64_t> shuffle_seed,
                         const LoopSettings& settings, EventFanOut& events);

}  // namespace check_harness
