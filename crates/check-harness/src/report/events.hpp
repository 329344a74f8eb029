// The event stream of a listing or a run, and the formatter interface that
// every report format implements. Only the main thread emits events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check_harness/bench.hpp"
#include "check_harness/check_harness.hpp"
#include "report/outcome.hpp"

namespace check_harness {

struct CompletedCase {
  CheckCase desc;
  CaseResult result;
  std::optional<std::chrono::nanoseconds> exec_time;  // measured only with time options on
  std::string output;                                 // captured bytes; may hold invalid UTF-8
  // The runner's time, measured whenever it ran, for XML_OUTPUT_FILE; the
  // console and JSON reports show exec_time only.
  std::chrono::nanoseconds elapsed{0};
  std::optional<BenchFigures> figures{};  // for Outcome::Bench
  // "outer / inner" for each run of a case with sections that failed, in order.
  std::vector<std::string> failed_sections{};
};

// Counts and lists kept by the reporting side while a run goes on.
struct ConsoleState {
  std::size_t total = 0;  // cases kept by selection
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  // Off when no report lists the passed cases: then they are only counted.
  bool keep_successes = true;
  std::vector<CompletedCase> successes;      // in completion order
  std::vector<CompletedCase> failures;       // failed other than by time limit
  std::vector<CompletedCase> time_failures;  // failed by time limit
  std::vector<CheckCase> ignored_cases;
  std::chrono::nanoseconds duration{0};  // the whole run, set before run_finished

  // Counts the result and keeps it in the list its verdict belongs to;
  // returns the kept record (`done` itself when no list keeps it).
  const CompletedCase& record(CompletedCase& done);
};

// Every handler does nothing unless a format overrides it, so that a format
// spells out only the events it prints.
class Formatter {
 public:
  virtual ~Formatter() = default;

  virtual void discovery_started() {}
  virtual void case_discovered(const CheckCase& /*desc*/) {}
  virtual void discovery_finished(std::size_t /*tests*/, std::size_t /*benchmarks*/,
                                  std::size_t /*ignored*/) {}

  virtual void run_started(std::size_t /*case_count*/, std::optional<std::uint64_t> /*shuffle_seed*/) {}
  virtual void case_started(const CheckCase& /*desc*/) {}
  virtual void case_timed_out(const CheckCase& /*desc*/) {}
  // `state` already counts this result.
  virtual void case_finished(const CompletedCase& /*done*/, const ConsoleState& /*state*/) {}
  virtual void run_finished(const ConsoleState& /*state*/) {}
};

}  // namespace check_harness
