// The returning entry: the status comes back, and the process goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_harness/run_cases.hpp"

namespace {

using check_harness::CheckCase;
using check_harness::RunnerResult;

RunnerResult passes() {
  return {};
}

RunnerResult fails() {
  VORN_CHECK_MSG(false, "a check that fails");
  return {};
}

// Fields not set here keep their defaults, so the cases differ just in name and runner.
CheckCase make_case(const char* name, check_harness::Runner runner) {
  CheckCase check;
  check.name = name;
  check.source_path = "returning.cpp";
  check.runner = runner;
  return check;
}

const std::vector<CheckCase> kCases = {make_case("tests::fails", &fails),
                                       make_case("tests::passes", &passes)};

int run_with(std::vector<std::string> arguments) {
  // The runner takes its arguments as a program does, with the program's name first, so the tests
  // pass just the options.
  arguments.insert(arguments.begin(), "program");
  // Captured so that the inner run's output stays out of this program's own; the text is fetched
  // below to end the capture, then dropped.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = check_harness::run_cases(kCases, arguments);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

TEST(RunCases, ReturnsTheStatusOfEachOutcome) {
  EXPECT_EQ(run_with({"--exact", "tests::passes", "--no-capture"}), 0);
  // Without a filter both cases run, and one failure among them gives 101.
  EXPECT_EQ(run_with({"--no-capture"}), 101);
  EXPECT_EQ(run_with({"--list"}), 0);
  EXPECT_EQ(run_with({"--help"}), 0);
  EXPECT_EQ(run_with({"--test-threads", "0"}), 101);
}

}  // namespace
