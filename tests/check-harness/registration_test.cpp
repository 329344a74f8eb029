// Self-registering cases: what VORN_CHECK_CASE records by itself, the order
// of the registry, and runs through run_registered_cases.
#include "check_harness/registration.hpp"

#include "check_harness/bench.hpp"
#include "check_harness/case_traits.hpp"
#include "check_harness/parameterised.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Registers a fixed set of cases at namespace scope, then inspects their descriptors, calls some
// bodies directly and runs the registry as a program would. Two globals record what the bodies
// did, and the tests compare them before and after a call, so they do not depend on test order.
// The death tests end in run_as_program, which exits a child process, so a case registered there
// does not reach the sorted list checked in the parent. A new case here also changes that list and
// the filtered count.
int g_zeta_runs = 0;
int g_row_values = 0;

// Rows that carry their own label.
struct Labelled {
  const char* label;
  int value;
};
const Labelled kLabelled[] = {{"first", 1}, {"second", 20}};

}  // namespace

// Defined out of name order on purpose: the registry sorts.
constexpr std::size_t kZetaLine = __LINE__ + 1;
VORN_CHECK_CASE(zeta, registered_last) {
  ++g_zeta_runs;
}

VORN_CHECK_CASE(alpha, registered_first) {}

VORN_CHECK_CASE_WITH(alpha, skipped_with_reason, .ignore = true, .ignore_message = "needs a board",
                     .kind = check_harness::CaseKind::Integration) {}

// The failing check has to stay exactly two lines below: its reported line is compared with this
// value.
constexpr std::size_t kFailingCheckLine = __LINE__ + 2;
VORN_CHECK_CASE(alpha, fails_its_check) {
  VORN_CHECK_EQ(2 + 2, 5);
}

// The check is meant to fail: its message, "assertion `left == right` failed", contains the
// expected text, so the abort counts as a pass.
VORN_CHECK_CASE_WITH(alpha, expects_abort,
                     .expected_abort = {check_harness::ExpectedAbort::Mode::WithMessage, "left == right"}) {
  VORN_CHECK_EQ(1, 2);
}

// Has to stand directly above the table, since a row's start_line is compared with it. A line put
// between them, even a comment, breaks the test; the same goes for kZetaLine and its case.
constexpr std::size_t kTableLine = __LINE__ + 1;
VORN_CASE_TABLE(beta, labelled_rows, kLabelled, const Labelled& row) {
  g_row_values += row.value;
}

VORN_CHECK_CASE_WITH(beta, named, .display_name = "shown: as written, (any) text", .tags = "fast io") {}

namespace {

using check_harness::CheckCase;

const CheckCase& registered(const char* name) {
  // Copied from the registry on the first call and kept for the process, so the references
  // returned stay valid. Cases registered later are not seen.
  static const std::vector<CheckCase> cases = check_harness::registered_cases();
  const auto found = std::find_if(cases.begin(), cases.end(),
                                  [&](const CheckCase& check) { return std::strcmp(check.name, name) == 0; });
  if (found == cases.end())
    throw std::runtime_error(std::string("not registered: ") + name);
  return *found;
}

std::vector<std::string> registered_names() {
  std::vector<std::string> names;
  for (const CheckCase& check : check_harness::registered_cases())
    names.emplace_back(check.name);
  return names;
}

TEST(Registration, RegistryIsSortedByNameWhateverTheDefinitionOrder) {
  EXPECT_EQ(registered_names(),
            (std::vector<std::string>{"alpha::expects_abort", "alpha::fails_its_check",
                                      "alpha::registered_first", "alpha::skipped_with_reason",
                                      "beta::labelled_rows::first", "beta::labelled_rows::second",
                                      "beta::shown: as written, (any) text", "zeta::registered_last"}));
}

TEST(Registration, RecordsItsOwnSourcePosition) {
  const CheckCase& zeta = registered("zeta::registered_last");
  // The build maps the tree root away.
  EXPECT_STREQ(zeta.source_path, "tests/check-harness/registration_test.cpp");
  EXPECT_EQ(zeta.start_line, kZetaLine);
  EXPECT_EQ(zeta.end_line, kZetaLine);
  EXPECT_EQ(zeta.start_col, 1u);
  // The end column comes from the length of the function name: registered_last has 15 characters,
  // so 1 + 15 = 16.
  EXPECT_EQ(zeta.end_col, 1u + std::strlen("registered_last"));
}

TEST(Registration, DefaultsAndOptionsReachTheDescriptor) {
  const CheckCase& plain = registered("alpha::registered_first");
  EXPECT_FALSE(plain.ignore);
  EXPECT_EQ(plain.ignore_message, nullptr);
  EXPECT_EQ(plain.kind, check_harness::CaseKind::Unit);
  EXPECT_EQ(plain.expected_abort.mode, check_harness::ExpectedAbort::Mode::None);

  const CheckCase& skipped = registered("alpha::skipped_with_reason");
  EXPECT_TRUE(skipped.ignore);
  EXPECT_STREQ(skipped.ignore_message, "needs a board");
  EXPECT_EQ(skipped.kind, check_harness::CaseKind::Integration);

  const CheckCase& aborting = registered("alpha::expects_abort");
  EXPECT_EQ(aborting.expected_abort.mode, check_harness::ExpectedAbort::Mode::WithMessage);
  EXPECT_STREQ(aborting.expected_abort.message, "left == right");
}

TEST(Registration, EachRowIsACaseAtTheTablesPositionThatRunsTheBodyWithItsRow) {
  const CheckCase& second = registered("beta::labelled_rows::second");
  EXPECT_EQ(second.start_line, kTableLine);
  EXPECT_EQ(second.end_col, 1u + std::strlen("labelled_rows"));
  // A row has no plain runner; its body is reached through the traits, with the context telling
  // which row to pass. The second row adds 20, where the first would add 1.
  EXPECT_EQ(second.runner, nullptr);
  ASSERT_NE(second.traits, nullptr);
  EXPECT_FALSE(check_harness::is_benchmark(second));
  check_harness::Bench once(check_harness::Bench::Mode::Once);
  const int before = g_row_values;
  second.traits->body(second.traits->context, once);
  EXPECT_EQ(g_row_values, before + 20);
}

TEST(Registration, DisplayNameReplacesTheFunctionNameAndTagsReachTheTraits) {
  const CheckCase& named = registered("beta::shown: as written, (any) text");
  // The column span still follows the 5 letters of named, not the longer display name.
  EXPECT_EQ(named.end_col, named.start_col + std::strlen("named"));
  ASSERT_NE(named.traits, nullptr);
  EXPECT_STREQ(named.traits->tags, "fast io");
  EXPECT_TRUE(named.runner().has_value());
}

TEST(Registration, RunnerCallsTheBodyAndAFailedCheckAbortsIt) {
  const int before = g_zeta_runs;
  EXPECT_TRUE(registered("zeta::registered_last").runner().has_value());
  EXPECT_EQ(g_zeta_runs, before + 1);

  // Called without the harness around it, the runner lets CheckFailure through to the test; FAIL
  // is reached just when nothing was thrown.
  try {
    (void)registered("alpha::fails_its_check").runner();
    FAIL() << "the failed check did not abort the case";
  } catch (const check_harness::CheckFailure& failure) {
    EXPECT_EQ(failure.message, "assertion `left == right` failed\n  left: 4\n right: 5");
    EXPECT_EQ(failure.location.line(), kFailingCheckLine);
  }
}

// Runs the registry as a program's entry would, with the report on standard
// error so that the death test can read it.
[[noreturn]] void run_as_program(std::vector<std::string> arguments) {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  arguments.insert(arguments.begin(), "registration_test");
  std::vector<char*> argv;
  // argv points into the strings, so arguments must not change from here on. The argument count
  // passed on leaves out the closing null.
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::exit(check_harness::start_runtime(static_cast<int>(arguments.size()), argv.data(),
                                         &check_harness::run_registered_cases));
}

// Of the eight cases, --skip fails drops one and --skip beta three, which gives 4 filtered out.
// expects_abort passes by failing as expected, and the ignored case is counted apart.
TEST(RegistrationDeathTest, RunsRegisteredCasesInNameOrder) {
  EXPECT_EXIT(run_as_program({"--test-threads", "1", "--skip", "fails", "--skip", "beta"}),
              testing::ExitedWithCode(0),
              "test alpha::expects_abort - should panic \\.\\.\\. ok\n"
              "test alpha::registered_first \\.\\.\\. ok\n"
              "test alpha::skipped_with_reason \\.\\.\\. ignored, needs a board\n"
              "test zeta::registered_last \\.\\.\\. ok\n"
              "\n"
              "test result: ok\\. 3 passed; 0 failed; 1 ignored; 0 measured; 4 filtered out;");
}

TEST(RegistrationDeathTest, AFailingRegisteredCaseFailsTheRun) {
  EXPECT_EXIT(run_as_program({"--exact", "alpha::fails_its_check"}), testing::ExitedWithCode(101),
              "test alpha::fails_its_check \\.\\.\\. FAILED");
}

// The second registration happens in the child process. The anchors ^ and $ allow the error line
// alone, so no case may have printed anything before it.
TEST(RegistrationDeathTest, ANameRegisteredTwiceIsRefusedBeforeAnythingRuns) {
  EXPECT_EXIT(
      {
        check_harness::register_case(
            "zeta::registered_last", [] { return check_harness::RunnerResult{}; }, {},
            std::source_location::current());
        run_as_program({});
      },
      testing::ExitedWithCode(101),
      "^error: check case `zeta::registered_last` is registered twice "
      "\\(tests/check-harness/registration_test\\.cpp:[0-9]+ "
      "and tests/check-harness/registration_test\\.cpp:[0-9]+\\)\n$");
}

}  // namespace
