// The harness at scale, run as a user would run it: a hundred thousand
// registered cases, one case printing tens of MiB while captured, a thousand
// case threads at once, and threads refused by the system. Each run must
// complete with its exact summary and leave no thread or descriptor behind.
// Time and memory are not asserted here: bench/scale_runs.py measures them
// and fuzz/report.py records the figures in docs/reliability.md.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

const std::string kScaleFixture = SCALE_FIXTURE_PATH;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitized thread start costs tens of times a plain one.
constexpr std::size_t kManyCases = 20'000;
#else
constexpr std::size_t kManyCases = 100'000;
#endif

struct Figures {
  std::size_t cases = 0;
  std::size_t peak_running = 0;
  std::size_t fallback = 0;
  long thread_growth = -1;
  long fd_growth = -1;
};

// The fixture's figures line on standard error.
Figures figures_of(const std::string& err) {
  static const std::regex line(
      R"(scale: cases=(\d+) peak_running=(\d+) fallback=(\d+) thread_growth=(-?\d+) fd_growth=(-?\d+)\n)");
  std::smatch match;
  Figures figures;
  if (!std::regex_search(err, match, line)) {
    ADD_FAILURE() << "no figures line in standard error:\n" << err;
    return figures;
  }
  figures.cases = std::stoul(match[1]);
  figures.peak_running = std::stoul(match[2]);
  figures.fallback = std::stoul(match[3]);
  figures.thread_growth = std::stol(match[4]);
  figures.fd_growth = std::stol(match[5]);
  return figures;
}

test_support::ProcessResult run_scale(std::map<std::string, std::optional<std::string>> env,
                                      std::vector<std::string> args = {}) {
  args.insert(args.begin(), kScaleFixture);
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

std::string summary(std::size_t passed, std::size_t failed) {
  return std::string("\ntest result: ") + (failed == 0 ? "ok" : "FAILED") + ". " + std::to_string(passed) +
         " passed; " + std::to_string(failed) +
         " failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}\n\n";
}

void expect_nothing_left_behind(const Figures& figures) {
  EXPECT_EQ(figures.thread_growth, 0) << "case threads outlive the run";
  EXPECT_EQ(figures.fd_growth, 0) << "descriptors leak";
}

TEST(Scale, HundredThousandRegisteredCases) {
  const auto result = run_scale({{"SCALE_CASES", std::to_string(kManyCases)}}, {"-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(test_support::mask_duration(result.out).ends_with(summary(kManyCases, 0)));
  const Figures figures = figures_of(result.err);
  EXPECT_EQ(figures.cases, kManyCases);
  expect_nothing_left_behind(figures);
}

// The fixture prints numbered 64-byte lines; the report must hold every one,
// once, in order, after the failure heading.
TEST(Scale, HugeCapturedOutputIsReportedWhole) {
  constexpr std::size_t kMib = 16;
  const auto result = run_scale({{"SCALE_PRINT_MIB", std::to_string(kMib)}, {"SCALE_PRINT_FAILS", "1"}},
                                {"--test-threads=1"});
  EXPECT_EQ(result.status, 101);
  std::string printed;
  printed.reserve(kMib << 20);
  std::string line(64, '.');
  line.back() = '\n';
  for (std::size_t number = 0; number < (kMib << 20) / 64; ++number) {
    const std::string digits = std::to_string(number);
    std::string numbered = line;
    numbered.replace(0, digits.size(), digits);
    printed += numbered;
  }
  const std::string expected =
      "\nrunning 1 test\ntest tests::case_0000000 ... FAILED\n\nfailures:\n\n"
      "---- tests::case_0000000 stdout ----\n" +
      printed + "\n\nfailures:\n    tests::case_0000000\n" + summary(0, 1);
  // Compared as a truth value: a failure should not print 16 MiB.
  const std::string shown = test_support::mask_duration(result.out);
  EXPECT_TRUE(shown == expected) << "report of " << shown.size() << " bytes, expected " << expected.size();
}

TEST(Scale, ThousandThreadsOfSleepingCases) {
  const auto result =
      run_scale({{"SCALE_CASES", "1000"}, {"SCALE_SLEEP_MS", "50"}}, {"--test-threads=1000", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(test_support::mask_duration(result.out).ends_with(summary(1000, 0)));
  const Figures figures = figures_of(result.err);
  EXPECT_LE(figures.peak_running, 1000u);
  EXPECT_GE(figures.peak_running, 1u);
  EXPECT_EQ(figures.fallback, 0u) << "threads were refused without a limit";
  expect_nothing_left_behind(figures);
  RecordProperty("peak_running_cases", static_cast<int>(figures.peak_running));
}

// The fixture limits the user's threads (as an unprivileged user when it
// starts as root, since the limit does not hold for root): the system then
// refuses most case threads, and those cases run on the main thread instead.
TEST(Scale, RefusedThreadsFallBackToTheMainThread) {
  const auto result = run_scale({{"SCALE_CASES", "1000"}, {"SCALE_SLEEP_MS", "2"}, {"SCALE_NPROC", "16"}},
                                {"--test-threads=1000", "-q"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(test_support::mask_duration(result.out).ends_with(summary(1000, 0)));
  const Figures figures = figures_of(result.err);
  EXPECT_GT(figures.fallback, 0u) << "no thread was refused";
  EXPECT_LE(figures.peak_running, 1000u);
  expect_nothing_left_behind(figures);
  RecordProperty("cases_run_on_main_thread", static_cast<int>(figures.fallback));
}

}  // namespace
