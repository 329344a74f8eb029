// Running cases with settings a program chooses, and hearing how each one
// ended: for a front end whose main reads another framework's command line
// and writes that framework's result files.
//
//   struct Counter : check_harness::RunListener {
//     void case_finished(const check_harness::FinishedCase& done) override { ... }
//   };
//
//   Counter counter;
//   check_harness::RunSettings settings;
//   settings.arguments = {"suite", "--test-threads", "4", "--exact", "parser::empty"};
//   settings.exclusive = {"env::"};  // cases that must run alone
//   settings.listener = &counter;
//   const int status = check_harness::run_cases(cases.data(), cases.size(), settings);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace check_harness {

// One failure of a finished case: its text and, for a failed check, where
// the check stands (an empty file for a failure no check raised).
struct FinishedFailure {
  std::string message;
  std::string file{};
  std::uint_least32_t line = 0;
};

struct FinishedCase {
  enum class Result : std::uint8_t { Passed, Failed, Skipped, Measured };

  const CheckCase* check = nullptr;  // the case as it ran; valid during the call
  Result result = Result::Passed;
  double seconds = 0;  // the case's own time
  std::string output;  // what the case printed, when capture was on
  std::string skip_message{};
  std::vector<FinishedFailure> failures{};  // in the order they happened
};

// Called on the thread that runs the harness, once per case in completion
// order, after the case's report line is written.
class RunListener {
 public:
  virtual ~RunListener() = default;
  virtual void case_finished(const FinishedCase& /*done*/) {}
};

struct RunSettings {
  // The harness's own command line, the program path first, as in argv;
  // empty runs every case with the defaults.
  std::vector<std::string> arguments;
  // Filters, matched as the command line's filters are (by part of the name,
  // `@tag` by tag), naming cases that must run with no other case beside
  // them; cases registered exclusively are added to them.
  std::vector<std::string> exclusive{};
  // Told of every finished case; null for none.
  RunListener* listener = nullptr;
};

// Lists or runs `cases` as run_cases with arguments does, with `settings`;
// returns the status: 0 when nothing failed, 101 otherwise.
int run_cases(const CheckCase* cases, std::size_t case_count, const RunSettings& settings);

}  // namespace check_harness
