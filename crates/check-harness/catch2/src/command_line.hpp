// The framework's command line, read into the settings of a run; the
// harness's own options pass through to it unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Catch::Detail {

enum class Order { Declared, Lexical, Random };

// How BENCHMARK bodies run: once as a check, measured, or not at all.
struct BenchmarkSettings {
  enum class Mode : std::uint8_t { Once, Measure, Skip };
  Mode mode = Mode::Once;
  std::size_t samples = 100;
  std::size_t resamples = 100000;
  double confidence = 0.95;
  std::uint64_t warmup_ms = 100;
  bool analysis = true;  // the bootstrapped intervals, besides mean and deviation
};

struct RunSettings {
  std::vector<std::string> specs;
  std::string reporter = "console";
  std::string output_file;
  bool list_tests = false;
  bool list_names = false;
  bool list_tags = false;
  bool list_reporters = false;
  bool help = false;
  bool no_throw = false;
  bool filenames_as_tags = false;
  bool show_success = false;
  // -a, -x N: the failed checks after which no check goes on and no case
  // starts; 0 for a run that does not stop.
  std::size_t abort_after = 0;
  BenchmarkSettings benchmarks;
  // -c, repeated: the names of the section path to run, outermost first.
  std::vector<std::string> section_filters;
  bool durations = false;
  std::optional<std::string> colour;  // "always", "never" or "auto"
  Order order = Order::Declared;
  std::uint32_t seed = 0;
  std::size_t shard_count = 1;
  std::size_t shard_index = 0;
  // Test specs of cases that must run with no other case beside them
  // (--exclusive, VORN_CATCH2_EXCLUSIVE): cases that change process-wide state.
  std::vector<std::string> exclusive;
  // The harness's own options, in the order given.
  std::vector<std::string> harness_arguments;
};

// Reads `arguments` (without the program path); an error's text otherwise.
std::optional<std::string> read_command_line(const std::vector<std::string>& arguments,
                                             RunSettings& settings);

// The text --help prints.
std::string help_text(const std::string& program);

}  // namespace Catch::Detail
