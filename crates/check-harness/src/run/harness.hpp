// The harness below the command line: listing or running with options already
// parsed, with the thread spawn and the time-out length injectable for tests.
#pragma once

#include <chrono>
#include <expected>
#include <span>

#include "cli/command_line.hpp"
#include "cli/options.hpp"
#include "report/output.hpp"
#include "run/case_launcher.hpp"

namespace check_harness {

struct RunHooks {
  SpawnFunction spawn = &::pthread_create;
  std::chrono::nanoseconds time_out_warning_after = std::chrono::seconds(60);
};

// Lists or runs `cases` as `options` ask, reporting to `out` (plus the log
// file, if any). The value is true when nothing failed. A bad environment
// setting comes back as SettingAbort; a write that fails throws OutputError.
std::expected<bool, SettingAbort> run_with_options(std::span<const CheckCase> cases,
                                                   const RunOptions& options, const EnvLookup& env,
                                                   Output& out, const RunHooks& hooks = {});

}  // namespace check_harness
