// The run: start report, optional shuffle, launching cases up to the
// concurrency, collecting completions, time-out warnings, fail fast, and the
// final report. Only the thread that calls execute_run emits events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "report/event_fan_out.hpp"
#include "report/events.hpp"
#include "run/case_launcher.hpp"
#include "run/selection.hpp"

namespace check_harness {

struct LoopSettings {
  std::size_t concurrency = 1;
  bool fail_fast = false;
  CaseSettings case_settings;
  // Whether the final state keeps every passed case (for --show-output) or
  // only counts them, which spares a record per case on large runs.
  bool keep_successes = true;
  SpawnFunction spawn = &::pthread_create;
  // How long a case may run, with several threads, before its warning.
  std::chrono::nanoseconds time_out_warning_after = std::chrono::seconds(60);
};

// Runs the selected cases, permuted first when a shuffle seed exists, and
// returns the final console state; the run succeeded when state.failed is 0.
ConsoleState execute_run(Selection selection, std::optional<std::uint64_t> shuffle_seed,
                         const LoopSettings& settings, EventFanOut& events);

}  // namespace check_harness
