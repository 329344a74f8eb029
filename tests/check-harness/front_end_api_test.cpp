// The public pieces a front end over another framework's macros builds on:
// reporting a comparison made elsewhere, context lines with a position,
// address comparison, cases and rows registered at run time, exclusive cases
// and the run listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "check_failure_message.hpp"
#include "check_harness/check_harness.hpp"
#include "check_harness/parameterised.hpp"
#include "check_harness/registration.hpp"
#include "check_harness/report_failure.hpp"
#include "check_harness/run_settings.hpp"
#include "check_harness/scoped_context.hpp"

namespace {

using check_harness::Severity;

// Checks failure texts by letting failure_of return the message of a lambda, and whole runs by
// passing CheckCase vectors to run_quietly, which returns the run's status while a listener
// receives the finished cases. The macros at namespace scope put their cases in the registry;
// RuntimeRegistration reads them back through registered_cases and runs them. Their bodies leave
// traces in free_case_runs and row_values, and nothing resets these globals, so the exact values
// expected hold for one run of that test per process.
check_harness::Comparison three_against_four(bool named) {
  check_harness::Comparison compared;
  compared.operation = "==";
  compared.left_value = "3";
  compared.right_value = "4";
  if (named) {
    compared.left_expression = "rows.size()";
    compared.right_expression = "expected";
  }
  return compared;
}

TEST(ReportComparison, ReadsAsTheHarnessesOwnChecksWithMessageAndContext) {
  const check_harness::SourceLocation here("front.cpp", 7, 3);
  for (const Severity severity : {Severity::Fatal, Severity::Recorded}) {
    // Outside a case a recorded failure fails at once too, so both throw here.
    EXPECT_EQ(
        failure_of([&] { check_harness::report_comparison(three_against_four(true), severity, here); }),
        "assertion `left == right` failed\n  left: 3\n right: 4\n  where: left is rows.size(), right is "
        "expected");
  }
  // Without operand expressions there is no where line. The message comes before the context, and
  // the context's position prints as file and line, leaving out column 3. The trace must still be
  // in scope when the comparison is reported.
  EXPECT_EQ(failure_of([&] {
              const check_harness::ScopedContext trace("loading a.cfg", here);
              check_harness::report_comparison(three_against_four(false), Severity::Fatal, here, "why");
            }),
            "assertion `left == right` failed\n  left: 3\n right: 4\n  message: why\n  context: front.cpp:7: "
            "loading a.cfg");
  EXPECT_EQ(
      failure_of([&] { check_harness::report_failure("assertion failed: ready()", Severity::Fatal, here); }),
      "assertion failed: ready()");
}

TEST(ScopedContext, ItsLineLastsForItsScopeOnly) {
  const check_harness::SourceLocation here("front.cpp", 12, 1);
  {
    const check_harness::ScopedContext outer("outer", here);
    // The temporary string dies at the end of this line, so the context has to hold its own copy
    // for the check below to print "inner". Lines come outermost first.
    const check_harness::ScopedContext inner(std::string("in") + "ner", here);
    EXPECT_EQ(failure_of([] { VORN_CHECK_MSG(false, "x"); }),
              "assertion failed: x\n  context: front.cpp:12: outer\n  context: front.cpp:12: inner");
  }
  EXPECT_EQ(failure_of([] { VORN_CHECK_MSG(false, "x"); }), "assertion failed: x");
}

TEST(SameAddress, ComparesPlacesNeverText) {
  static const char kText[] = "same";
  // Equal text in separate storage: a comparison by content would call copy and kText the same,
  // one by address must not.
  const std::string copy = "same";
  const char* pointer = kText;
  EXPECT_EQ(failure_of([&] { VORN_CHECK_SAME(pointer, kText); }), std::nullopt);
  EXPECT_EQ(failure_of([&] { VORN_CHECK_NOT_SAME(copy.c_str(), kText); }), std::nullopt);
  const std::optional<std::string> failed = failure_of([&] { VORN_CHECK_SAME(copy.c_str(), kText); });
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->find("same\""), std::string::npos) << *failed;  // addresses, not the text
  EXPECT_NE(failed->find("where: left is copy.c_str(), right is kText"), std::string::npos) << *failed;
  const int* none = nullptr;
  EXPECT_EQ(failure_of([&] { VORN_CHECK_SAME(none, nullptr); }), std::nullopt);
  EXPECT_NE(failure_of([&] { VORN_CHECK_NOT_SAME(none, nullptr); })->find("left: nullptr"),
            std::string::npos);
}

int free_case_runs = 0;
// The name need not be an identifier, and the tags may be worked out at run time: "free runtime"
// here, so the filter @free finds the case.
VORN_CASE("front end api: a free-text name, with punctuation!", std::string("free ") + "runtime") {
  ++free_case_runs;
}

struct Sample {
  int value;
  int doubled;
};
std::vector<int> row_values;
// The body for rows of type Sample; rows are added separately and matched on both name and type.
// Each run appends its value, so row_values also shows the order of the runs.
VORN_ROW_CASE(front_end_api, doubles, Sample, sample) {
  row_values.push_back(sample.value);
  VORN_CHECK_EQ(sample.value * 2, sample.doubled);
}
const check_harness::Row<Sample> kSmall[] = {{"one", {1, 2}}, {"two", {2, 4}}};
VORN_CASE_ROWS(front_end_api, doubles, Sample, kSmall);
std::vector<Sample> large_samples() {
  return {{10, 20}};
}
// Passes the function itself, not its result. Its row has no label, so the index names it:
// front_end_api::doubles::0.
VORN_CASE_ROWS(front_end_api, doubles, Sample, large_samples);
// Rows of the wrong type, and rows for no body, become cases that fail.
VORN_CASE_ROWS(front_end_api, doubles, int, std::vector<int>{5});
VORN_CASE_ROWS(front_end_api, nobody, int, std::vector<int>{7});

// Returns a pointer into the caller's vector, valid while that vector lives unchanged, or nullptr
// when no name matches. If two cases share a name, the first is returned.
const check_harness::CheckCase* find_case(const std::vector<check_harness::CheckCase>& cases,
                                          const std::string& name) {
  const auto found = std::find_if(cases.begin(), cases.end(),
                                  [&](const check_harness::CheckCase& check) { return check.name == name; });
  return found == cases.end() ? nullptr : &*found;
}

// Copies names and messages into its own strings, with each failure flattened to
// message@file:line. It takes no lock, so it relies on case_finished calls not overlapping, even
// when the cases run on several threads. The settings point at it, so it has to outlive the run.
struct Collector : check_harness::RunListener {
  void case_finished(const check_harness::FinishedCase& done) override {
    results.emplace_back(done.check->name, done.result);
    for (const check_harness::FinishedFailure& failure : done.failures)
      failures.push_back(failure.message + "@" + failure.file + ":" + std::to_string(failure.line));
  }
  std::vector<std::pair<std::string, check_harness::FinishedCase::Result>> results;
  std::vector<std::string> failures;
};

int run_quietly(const std::vector<check_harness::CheckCase>& cases, check_harness::RunSettings settings) {
  // settings is a copy, so the caller's arguments stay as they were. The first entry stands where
  // argv[0] would.
  settings.arguments.insert(settings.arguments.begin(), "program");
  // GoogleTest allows one capture per stream at a time, so each of these needs its GetCaptured
  // call below.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = check_harness::run_cases(cases.data(), cases.size(), settings);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

TEST(RuntimeRegistration, FreeNamesTagsAndAddedRowsBecomeCases) {
  const std::vector<check_harness::CheckCase> cases = check_harness::registered_cases();
  const check_harness::CheckCase* free =
      find_case(cases, "front end api: a free-text name, with punctuation!");
  ASSERT_NE(free, nullptr);
  EXPECT_STREQ(free->traits->tags, "free runtime");
  EXPECT_STREQ(free->source_path, __FILE__);
  for (const char* name : {"front_end_api::doubles::one", "front_end_api::doubles::two",
                           "front_end_api::doubles::0", "front_end_api::nobody::0"})
    EXPECT_NE(find_case(cases, name), nullptr) << name;

  Collector collector;
  check_harness::RunSettings settings;
  // The two filters add up: @free selects by tag, front_end_api:: by name, and the free-text name
  // does not contain the latter. One thread keeps the order of runs fixed.
  settings.arguments = {"--test-threads", "1", "@free", "front_end_api::"};
  settings.listener = &collector;
  EXPECT_EQ(run_quietly(cases, settings), 101);
  using Result = check_harness::FinishedCase::Result;
  // Name order: a space sorts before an underscore, and 0 before letters. doubles::0 occurs twice,
  // and run_cases reports both.
  const std::vector<std::pair<std::string, Result>> expected = {
      {"front end api: a free-text name, with punctuation!", Result::Passed},
      {"front_end_api::doubles::0", Result::Passed},  // large_samples, labelled by index
      {"front_end_api::doubles::0", Result::Failed},  // the int row: no body of its type
      {"front_end_api::doubles::one", Result::Passed},
      {"front_end_api::doubles::two", Result::Passed},
      {"front_end_api::nobody::0", Result::Failed},
  };
  EXPECT_EQ(collector.results, expected);
  EXPECT_EQ(free_case_runs, 1);
  // 10 comes first because label 0 sorts before one and two. The int row's 5 is missing, as it
  // reached no body.
  EXPECT_EQ(row_values, (std::vector<int>{10, 1, 2}));
}

// Cases that note how many cases run beside them.
std::atomic<int> running{0};
std::atomic<int> most_beside_exclusive{0};
std::atomic<int> most_overall{0};

void occupy(bool exclusive) {
  const int now = ++running;
  int seen = most_overall.load();
  // Raises the peak without a lock. A failed exchange reloads seen: with now 3 and seen 1, another
  // thread storing 2 causes a retry, while one storing 4 ends the loop.
  while (now > seen && !most_overall.compare_exchange_weak(seen, now)) {
  }
  // Keeps the case inside long enough for parallel ones to overlap with it; without the pause the
  // peak could stay at 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Read after the pause, to catch a case that started meanwhile, and before the own decrement,
  // hence the 1 taken off.
  if (exclusive)
    most_beside_exclusive = std::max(most_beside_exclusive.load(), running.load() - 1);
  --running;
}

TEST(ExclusiveCases, RunWithNoOtherCaseBesideThem) {
  std::vector<check_harness::CheckCase> cases;
  const auto add = [&](const char* name, check_harness::Runner runner, bool exclusive) {
    check_harness::CheckCase check;
    check.name = name;
    check.runner = runner;
    check.exclusive = exclusive;
    cases.push_back(check);
  };
  const check_harness::Runner shared = [] {
    occupy(false);
    return check_harness::RunnerResult{};
  };
  const check_harness::Runner alone = [] {
    occupy(true);
    return check_harness::RunnerResult{};
  };
  for (const char* name : {"a1", "a2", "a3"})
    add(name, shared, false);
  add("b_registered_alone", alone, true);
  for (const char* name : {"c1", "c2", "c3"})
    add(name, shared, false);
  // Not exclusive by its own field: the pattern _set_alone in the settings, found within this name
  // but not in b_registered_alone, makes it so.
  add("d_set_alone", alone, false);
  add("e1", shared, false);
  add("e2", shared, false);

  check_harness::RunSettings settings;
  settings.arguments = {"--test-threads", "4"};
  settings.exclusive = {"_set_alone"};
  Collector collector;
  settings.listener = &collector;
  EXPECT_EQ(run_quietly(cases, settings), 0);
  EXPECT_EQ(collector.results.size(), cases.size());
  EXPECT_EQ(most_beside_exclusive.load(), 0);
  EXPECT_GT(most_overall.load(), 1);  // the others still ran side by side
}

TEST(RunListener, HearsEachFailureWithItsPosition) {
  std::vector<check_harness::CheckCase> cases(1);
  cases[0].name = "fails twice";
  // Inside a case a recorded failure lets the body go on, while the fatal one ends it, so the
  // listener gets both, in order, and the return is not reached.
  cases[0].runner = [] {
    const check_harness::SourceLocation at("front.cpp", 40, 1);
    check_harness::report_failure("first", Severity::Recorded, at);
    check_harness::report_failure("second", Severity::Fatal,
                                  check_harness::SourceLocation("front.cpp", 41, 1));
    return check_harness::RunnerResult{};
  };
  Collector collector;
  check_harness::RunSettings settings;
  settings.listener = &collector;
  EXPECT_EQ(run_quietly(cases, settings), 101);
  EXPECT_EQ(collector.failures, (std::vector<std::string>{"first@front.cpp:40", "second@front.cpp:41"}));
}

}  // namespace

namespace {

TEST(SkipCase, EndsTheCaseAsSkippedUnlessItFailedBefore) {
  std::vector<check_harness::CheckCase> cases(2);
  cases[0].name = "skips";
  cases[0].runner = [] {
    check_harness::skip_case("no network here");
    return check_harness::RunnerResult{};
  };
  cases[1].name = "fails then skips";
  // A skip after a recorded failure does not hide it: the result stays failed and the skip message
  // is left empty.
  cases[1].runner = [] {
    check_harness::report_failure("first", check_harness::Severity::Recorded, {});
    check_harness::skip_case("too late");
    return check_harness::RunnerResult{};
  };
  // The results are compared as numbers, 2 for skipped and 1 for failed, so renumbering the Result
  // enumerators breaks the expected strings.
  struct Skips : check_harness::RunListener {
    void case_finished(const check_harness::FinishedCase& done) override {
      seen.push_back(std::string(done.check->name) + ":" + std::to_string(static_cast<int>(done.result)) +
                     ":" + done.skip_message);
    }
    std::vector<std::string> seen;
  } skips;
  check_harness::RunSettings settings;
  settings.arguments = {"--test-threads", "1"};
  settings.listener = &skips;
  EXPECT_EQ(run_quietly(cases, settings), 101);
  EXPECT_EQ(skips.seen, (std::vector<std::string>{"skips:2:no network here", "fails then skips:1:"}));
}

}  // namespace
