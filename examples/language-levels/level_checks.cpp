// A case file for a project that tests itself at C++17 or C++20 against the
// harness built as C++23: every check form, a fixture, a table, a benchmark,
// contexts, exception checks, registration with options, a hand-made runner
// that returns a failure, and a main of its own on run_cases. Five of its
// cases fail on purpose, so that each way of failing crosses from the case
// file's language level into the harness's; the program ends with status 0
// and prints the status run_cases returned (101).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <check_harness/bench.hpp>
#include <check_harness/check_harness.hpp>
#include <check_harness/fixture.hpp>
#include <check_harness/parameterised.hpp>
#include <check_harness/registration.hpp>
#include <check_harness/run_cases.hpp>

namespace {

struct Extent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string debug() const { return std::to_string(width) + "x" + std::to_string(height); }
};

enum class Colour : std::uint8_t { Red = 1, Green = 2 };

struct Temperature {
  int celsius = 0;
};

}  // namespace

template <>
struct check_harness::DebugText<Temperature> {
  static std::string text(const Temperature& value) { return std::to_string(value.celsius) + " C"; }
};

namespace {

std::optional<int> parse_digit(char text) {
  if (text < '0' || text > '9')
    return std::nullopt;
  return text - '0';
}

// A result type of the project's own, as code before std::expected has them.
struct DigitResult {
  using value_type = int;
  int digit = 0;
  std::string failure;
  bool has_value() const { return failure.empty(); }
  const std::string& error() const { return failure; }
  int operator*() const { return digit; }
};

DigitResult read_digit(char text) {
  if (text < '0' || text > '9')
    return {0, std::string("no digit in ") + text};
  return {text - '0', {}};
}

int checked_digit(char text) {
  if (text < '0' || text > '9')
    throw std::invalid_argument("not a digit");
  return text - '0';
}

}  // namespace

VORN_CHECK_CASE(levels, holds_every_check) {
  VORN_CHECK(parse_digit('7').has_value());
  VORN_CHECK_EQ(checked_digit('4'), 4);
  VORN_CHECK_NE(std::string("a"), "b");
  VORN_CHECK_LT(-1, 2u);
  VORN_CHECK_LE(2, 2);
  VORN_CHECK_GT(3.5f, 3);
  VORN_CHECK_GE('b', 'a');
  VORN_CHECK_NEAR(0.1 + 0.2, 0.3, 1e-9);
  VORN_CHECK_NEAR_RELATIVE(1000.0, 1001.0, 0.01);
  VORN_CHECK_THROWS(checked_digit('x'));
  VORN_CHECK_THROWS_AS(checked_digit('x'), std::invalid_argument);
  VORN_CHECK_THROWS_WITH(checked_digit('x'), "digit");
  VORN_CHECK_NOTHROW(checked_digit('1'));
  VORN_EXPECT(true) << "never shown";
  VORN_EXPECT_EQ((std::vector<int>{1, 2}), (std::vector<int>{1, 2}));
  VORN_EXPECT_NE(Colour::Red, Colour::Green);
  VORN_EXPECT_LT(1, 2.5f);
  VORN_EXPECT_LE(1, 1);
  VORN_EXPECT_GT(2u, 1);
  VORN_EXPECT_GE(2, 2);
  VORN_EXPECT_NEAR(1.0, 1.05, 0.1);
  VORN_EXPECT_NEAR_RELATIVE(100.0, 99.0, 0.02);
  VORN_EXPECT_THROWS(throw 1);
  VORN_EXPECT_THROWS_AS(checked_digit('?'), std::exception);
  VORN_EXPECT_THROWS_WITH(checked_digit('?'), "not a");
  VORN_EXPECT_NOTHROW(parse_digit('?'));
}

VORN_CHECK_CASE(levels, shows_values_of_every_kind) {
  const std::map<std::string, std::pair<int, Colour>> palette = {{"sky", {3, Colour::Green}}};
  const Extent extent{640, 480};
  VORN_CAPTURE(extent, palette);
  VORN_CONTEXT("palette of " << palette.size() << " entry");
  VORN_EXPECT_EQ(Temperature{21}.celsius, 22) << "room at " << Temperature{21};
  VORN_EXPECT_EQ(parse_digit('x'), std::optional<int>(0));
  VORN_CHECK_EQ(std::string("level"), "levels") << "the last, fatal";
  VORN_EXPECT(false) << "never reached";
}

VORN_CHECK_CASE(levels, unwraps_a_result) {
  const int digit = VORN_CHECK_OK(read_digit('5'));
  VORN_CHECK_EQ(digit, 5);
  VORN_CHECK_OK(read_digit('x'));
}

VORN_CHECK_CASE(levels, catches_exceptions_it_expected) {
  VORN_EXPECT_THROWS_AS(checked_digit('1'), std::invalid_argument);
  VORN_EXPECT_NOTHROW(checked_digit('x'));
}

VORN_CHECK_CASE_WITH(levels, aborts_as_it_should, check_harness::CaseOptions{}.aborts("digit")) {
  checked_digit('z');
}

VORN_CHECK_CASE_WITH(levels, waits_for_a_disk,
                     check_harness::CaseOptions{}.ignored("needs a disk").tagged("io")) {
  VORN_CHECK(false);
}

VORN_CHECK_CASE_WITH(levels, named_by_options, check_harness::CaseOptions{}.named("shown by another name")) {
  VORN_CHECK_EQ(checked_digit('9'), 9);
}

namespace {

struct Scratch {
  Scratch() : bytes(4, 0) {}
  std::vector<std::uint8_t> bytes;
};

struct Digit {
  char text;
  int value;
};

const check_harness::Row<Digit> kDigits[] = {
    {"zero", {'0', 0}},
    {"seven", {'7', 7}},
    {"wrong", {'3', 4}},
};

}  // namespace

VORN_FIXTURE_CASE(Scratch, levels, fixture_sees_its_members) {
  bytes[2] = 7;
  VORN_CHECK_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 7, 0}));
}

VORN_CASE_TABLE(levels, parses_digits, kDigits, const Digit& row) {
  VORN_CHECK_EQ(checked_digit(row.text), row.value);
}

VORN_BENCH_CASE(levels, parses_many_digits) {
  const std::string text = "0123456789";
  bench.run([&] {
    int sum = 0;
    for (const char digit : text)
      sum += checked_digit(digit);
    check_harness::keep(sum);
  });
}

namespace {

// A runner written by hand returns its failure across the language levels.
check_harness::RunnerResult reports_a_failure() {
  return check_harness::RunnerResult::failure("the table is missing");
}

check_harness::RunnerResult passes_by_returning() {
  return {};
}

void run_everything() {
  std::vector<check_harness::CheckCase> cases = check_harness::registered_cases();
  check_harness::CheckCase by_hand;
  by_hand.name = "levels::runner_passes";
  by_hand.source_path = "examples/language-levels/level_checks.cpp";
  by_hand.runner = &passes_by_returning;
  cases.push_back(by_hand);
  by_hand.name = "levels::runner_reports_a_failure";
  by_hand.runner = &reports_a_failure;
  cases.push_back(by_hand);
  std::sort(cases.begin(), cases.end(),
            [](const check_harness::CheckCase& a, const check_harness::CheckCase& b) {
              return std::strcmp(a.name, b.name) < 0;
            });
  const int status =
      check_harness::run_cases(cases.data(), cases.size(), check_harness::recorded_argument_data(),
                               check_harness::recorded_argument_count());
  std::printf("run_cases returned %d\n", status);
}

}  // namespace

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &run_everything);
}

// Every check is one statement: an if without braces keeps its else and a
// loop its body, with no warning at any level (this file builds with -Werror).
int checks_as_single_statements(int value) {
  if (value > 0)
    VORN_CHECK(value < 10);
  else
    VORN_EXPECT_EQ(value, 0) << "not positive";
  for (int i = 0; i < value; ++i)
    VORN_EXPECT_LT(i, value);
  if (value == 3)
    VORN_CHECK_NE(value, 4) << "three";
  return value;
}
