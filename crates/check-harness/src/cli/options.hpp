// The run options: what the command line and the environment settings ask of a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace check_harness {

class RunListener;

enum class RunIgnored : std::uint8_t { No, Yes, Only };
enum class ColorChoice : std::uint8_t { Auto, Always, Never };
enum class OutputFormat : std::uint8_t { Pretty, Terse, Json, Junit };

struct TimeThreshold {
  std::chrono::milliseconds warn;
  std::chrono::milliseconds critical;
};

struct TimeOptions {
  bool error_on_excess = false;  // --ensure-time: a case at or past its critical time fails
  TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThreshold doctest{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThreshold unknown{std::chrono::seconds(60), std::chrono::seconds(120)};

  const TimeThreshold& threshold_for(CaseKind kind) const {
    switch (kind) {
      case CaseKind::Unit:
        return unit;
      case CaseKind::Integration:
        return integration;
      case CaseKind::DocExample:
        return doctest;
      case CaseKind::Unknown:
        break;
    }
    return unknown;
  }
};

// One shard of a run that an outside runner splits over several processes.
struct Shard {
  std::size_t index = 0;  // below total
  std::size_t total = 1;
};

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;  // a case is selected when its name matches any of them
  bool exact = false;                // filters and skip words match whole names
  std::vector<std::string> skip;
  RunIgnored run_ignored = RunIgnored::No;
  bool run_tests = true;
  bool bench_benchmarks = false;
  std::optional<std::string> logfile;
  bool nocapture = false;
  ColorChoice color = ColorChoice::Auto;
  OutputFormat format = OutputFormat::Pretty;
  bool show_output = false;
  std::optional<std::size_t> test_threads;
  std::optional<TimeOptions> time_options;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  bool fail_fast = false;
  bool exclude_should_panic = false;
  bool force_run_in_process = false;
  bool allow_unstable = false;
  std::optional<Shard> shard;                  // TEST_TOTAL_SHARDS and TEST_SHARD_INDEX, for a run
  std::optional<std::string> xml_output_file;  // XML_OUTPUT_FILE: a JUnit document beside the report
  // Set by a program through RunSettings, never by the command line.
  std::vector<std::string> exclusive;  // filters naming the cases that run alone
  RunListener* listener = nullptr;
};

}  // namespace check_harness
