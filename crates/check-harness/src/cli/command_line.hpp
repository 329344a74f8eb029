// The command line and environment settings of the harness.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/environment.hpp"
#include "cli/options.hpp"

namespace check_harness {

struct HelpRequested {
  std::string text;  // the whole help text, ready for standard output
};
// A refused command line: printed as "error: {message}", status 101.
struct CommandLineError {
  std::string message;
};

using ParseResult = std::variant<RunOptions, HelpRequested, CommandLineError, SettingAbort>;

// `args` holds the program path first, then the options and filters.
ParseResult parse_command_line(std::span<const std::string> args, const EnvLookup& env);

// The number of case threads: --test-threads, else VORN_CHECK_THREADS, else
// the available parallelism (1 when unknown). Read only when a run starts.
std::expected<std::size_t, SettingAbort> resolve_concurrency(const RunOptions& options, const EnvLookup& env);

// Keeps the process's arguments, the program path first, for
// recorded_arguments(); start-up calls it once, before any case runs.
void record_arguments(std::vector<std::string> arguments);

}  // namespace check_harness
