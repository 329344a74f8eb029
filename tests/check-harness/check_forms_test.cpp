// The check forms beyond ordering: what each compares, and the whole text of
// its failure with message, context and captured values. Non-fatal checks
// called outside a case fail at once, which lets these tests read their text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "check_failure_message.hpp"
#include "check_harness/check_harness.hpp"

namespace {

// One row: a label for the report, the check to run, and the whole text it must fail with, or
// nullopt when it must hold.
struct FormCase {
  const char* form;
  std::function<void()> check;
  std::optional<std::string> failure;
};

void expect_forms(const std::vector<FormCase>& cases) {
  // A mismatch does not stop the loop, so one run reports all the rows that differ.
  for (const FormCase& c : cases)
    EXPECT_EQ(failure_of(c.check), c.failure) << c.form;
}

// CHECK_EQ gives exactly this text, while EXPECT_EQ adds a line naming the two expressions.
const std::string kFourAndFive = "assertion `left == right` failed\n  left: 4\n right: 5";

TEST(CheckForms, KeepTheFixedTextsOfTheFirstForms) {
  expect_forms({
      {"CHECK", [] { VORN_CHECK(2 + 2 == 5); }, "assertion failed: 2 + 2 == 5"},
      {"CHECK_EQ", [] { VORN_CHECK_EQ(2 + 2, 5); }, kFourAndFive},
      {"CHECK_NE", [] { VORN_CHECK_NE(4, 4); }, "assertion `left != right` failed\n  left: 4\n right: 4"},
      {"EXPECT_EQ", [] { VORN_EXPECT_EQ(2 + 2, 5); }, kFourAndFive + "\n  where: left is 2 + 2, right is 5"},
  });
}

TEST(CheckForms, CompareIntegersOfMixedSignByValue) {
  const unsigned two = 2;
  // The built-in operators would convert -1 to this very value, making -1 == max true and -1 < 2u
  // false; the rows below fail if a check compares that way.
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  expect_forms({
      {"-1 < 2u", [&] { VORN_CHECK_LT(-1, two); }, std::nullopt},
      {"-1 != max", [&] { VORN_CHECK_NE(-1, huge); }, std::nullopt},
      {"-1 == max", [&] { VORN_CHECK_EQ(-1, huge); },
       "assertion `left == right` failed\n  left: -1\n right: 18446744073709551615"},
      {"2u > -1", [&] { VORN_EXPECT_GT(two, -1); }, std::nullopt},
      {"char and int", [] { VORN_CHECK_EQ('a', 97); }, std::nullopt},
  });
}

TEST(CheckForms, CompareCStringsAsTextOnlyAgainstStrings) {
  // Reading this array up to a terminator would run past its end, so its comparison with a literal
  // has to use the array's own length.
  const char bytes[] = {'v', 'a', 'l', 'u', 'e'};  // no terminator
  // Points into the unterminated array: two plain pointers must be compared, and printed, as
  // addresses, because following them as text would overrun.
  const char* const inside = bytes + 2;
  const char* const null_text = nullptr;
  const std::string text = "world";
  // A null pointer is its own value here: it differs even from an empty view, and is printed as
  // nullptr without quotes.
  expect_forms({
      {"pointer and literal", [&] { VORN_CHECK_EQ(text.c_str(), "world"); }, std::nullopt},
      {"pointer and std::string", [&] { VORN_CHECK_EQ(text.c_str(), text); }, std::nullopt},
      {"null and literal", [&] { VORN_CHECK_EQ(null_text, "world"); },
       "assertion `left == right` failed\n  left: nullptr\n right: \"world\""},
      {"null and null", [&] { VORN_CHECK_EQ(null_text, std::string_view()); },
       "assertion `left == right` failed\n  left: nullptr\n right: \"\""},
      {"two pointers", [&] { VORN_CHECK_EQ(inside, bytes + 2); }, std::nullopt},
      {"unterminated array and literal", [&] { VORN_CHECK_EQ(bytes, "value"); }, std::nullopt},
  });
  const std::optional<std::string> pointers = failure_of([&] { VORN_CHECK_EQ(inside, bytes + 1); });
  // Stops the test before the lines below read an empty optional.
  ASSERT_TRUE(pointers.has_value());
  EXPECT_EQ(pointers->find("value"), std::string::npos) << *pointers;
  // The right operand has to appear as a hexadecimal address.
  EXPECT_EQ(pointers->rfind(" right: 0x", std::string::npos) != std::string::npos, true) << *pointers;
}

TEST(CheckForms, ShowTheStreamedMessageAndTheEnclosingContext) {
  const int row = 3;
  const std::vector<int> cells = {1, 2};
  const std::optional<std::string> failure = failure_of([&] {
    VORN_CONTEXT("table " << std::string("prices"));
    // The comma inside std::max(row, 1) does not split it: the call stays one captured expression
    // and gets one line, as the expected text shows.
    VORN_CAPTURE(row, cells, std::max(row, 1));
    {
      // This context belongs to the inner block, so its line comes last, after those of the
      // enclosing scope.
      VORN_CONTEXT(cells);
      // The message may be streamed in pieces of different types, and they are joined without
      // separators: "row ", 3, ' ' and 'x' give "row 3 x".
      VORN_EXPECT_EQ(cells.size(), 3u) << "row " << row << ' ' << 'x';
    }
  });
  // The parts keep a fixed order: values, expressions, message, then context from the outermost
  // scope inwards.
  EXPECT_EQ(failure,
            "assertion `left == right` failed\n  left: 2\n right: 3\n"
            "  where: left is cells.size(), right is 3u\n"
            "  message: row 3 x\n"
            "  context: table prices\n"
            "  row := 3\n"
            "  cells := [1, 2]\n"
            "  std::max(row, 1) := 3\n"
            "  context: [1, 2]");
  // Closed scopes leave nothing behind.
  EXPECT_EQ(failure_of([] { VORN_CHECK(false); }), "assertion failed: false");
}

TEST(CheckForms, CompareFloatingPointWithinATolerance) {
  // Comparisons with NaN are false, so even two NaNs under a wide tolerance are not near each
  // other.
  const double nan = std::nan("");
  // The plain form allows a fixed distance: 1.0 and 1.5 are 0.5 apart, over 0.25. The relative
  // form scales with the larger value: 1e9 and 1e9 + 1 may differ by about 1000, while 100 and 102
  // differ by 2 where 0.01 * 102 = 1.02 is allowed.
  expect_forms({
      {"near", [] { VORN_CHECK_NEAR(0.1 + 0.2, 0.3, 1e-12); }, std::nullopt},
      {"not near", [] { VORN_CHECK_NEAR(1.0, 1.5, 0.25); },
       "assertion `|left - right| <= tolerance` failed\n  left: 1\n right: 1.5\n  tolerance: 0.25\n"
       "  where: left is 1.0, right is 1.5, tolerance is 0.25"},
      {"NaN", [&] { VORN_EXPECT_NEAR(nan, nan, 1.0); },
       "assertion `|left - right| <= tolerance` failed\n  left: nan\n right: nan\n  tolerance: 1\n"
       "  where: left is nan, right is nan, tolerance is 1.0"},
      {"relative", [] { VORN_CHECK_NEAR_RELATIVE(1e9, 1e9 + 1, 1e-6); }, std::nullopt},
      {"relative far", [] { VORN_EXPECT_NEAR_RELATIVE(100.0, 102.0, 0.01); },
       "assertion `|left - right| <= tolerance * max(|left|, |right|)` failed\n  left: 100\n right: 102\n"
       "  tolerance: 0.01\n  where: left is 100.0, right is 102.0, tolerance is 0.01"},
  });
}

int throws_invalid() {
  // invalid_argument derives from logic_error and not from runtime_error, which is what the "as
  // base" and "as other" rows rely on.
  throw std::invalid_argument("bad width");
}

TEST(CheckForms, CheckExceptions) {
  // The "with" form accepts a part of the message: "width" is found in "bad width". A thrown int
  // has no message, so its type alone is shown.
  expect_forms({
      {"throws", [] { VORN_CHECK_THROWS(throws_invalid()); }, std::nullopt},
      {"throws as base", [] { VORN_CHECK_THROWS_AS(throws_invalid(), std::logic_error); }, std::nullopt},
      {"throws with", [] { VORN_EXPECT_THROWS_WITH(throws_invalid(), "width"); }, std::nullopt},
      {"nothrow", [] { VORN_EXPECT_NOTHROW(static_cast<void>(1)); }, std::nullopt},
      {"throws as other", [] { VORN_CHECK_THROWS_AS(throws_invalid(), std::runtime_error); },
       "assertion failed: `throws_invalid()` throws std::runtime_error\n"
       "  threw: std::invalid_argument: \"bad width\""},
      {"throws a non-std exception", [] { VORN_CHECK_NOTHROW(throw 7); },
       "assertion failed: `throw 7` throws nothing\n  threw: int"},
      {"throws with, nothing thrown",
       [] { VORN_CHECK_THROWS_WITH(static_cast<void>(1), "width") << "parsing"; },
       "assertion failed: `static_cast<void>(1)` throws with \"width\"\n  threw: nothing\n  message: "
       "parsing"},
  });
}

TEST(CheckForms, NeverTakeAFailedCheckForTheExceptionTheyAreAbout) {
  // A failed check is itself an exception. Were it counted as the throw that is looked for, the
  // outer check would hold and hide the failure inside.
  EXPECT_EQ(failure_of([] { VORN_CHECK_THROWS([] { VORN_CHECK(1 == 2); }()); }), "assertion failed: 1 == 2");
  // Here the inner text must come out unchanged, not wrapped in a report that something was
  // thrown.
  EXPECT_EQ(failure_of([] { VORN_CHECK_NOTHROW([] { VORN_CHECK_EQ(1, 2); }()); }),
            "assertion `left == right` failed\n  left: 1\n right: 2");
}

// The parts a failure carries beside its text: the operands as written and
// the context lines, for the reports that list them one by one.
struct PartsCase {
  const char* form;
  std::function<void()> check;
  // In the order of the macro's arguments, spelled as in the source and not as values.
  std::vector<std::string> expressions;
};

TEST(CheckForms, CarryTheirOperandsAsWritten) {
  const std::uint8_t value = 7;
  // Holds an error and no value, so VORN_CHECK_OK fails on it.
  const std::expected<int, std::string> missing = std::unexpected("no such row");
  // UINT8_MAX must stay a name, so the macro has to turn its argument into text before that is
  // expanded. The exception type of THROWS_AS is not listed as an operand, while the text given to
  // THROWS_WITH is, with its quotes.
  const std::vector<PartsCase> cases = {
      {"CHECK keeps macros unexpanded", [&] { VORN_CHECK(value == UINT8_MAX); }, {"value == UINT8_MAX"}},
      {"CHECK_MSG names its condition", [&] { VORN_CHECK_MSG(value == 0, "a zero"); }, {"value == 0"}},
      {"CHECK_EQ", [] { VORN_CHECK_EQ(2 + 2, 5); }, {"2 + 2", "5"}},
      {"CHECK_NE", [&] { VORN_CHECK_NE(value, 7); }, {"value", "7"}},
      {"EXPECT_GE", [&] { VORN_EXPECT_GE(value, 8u); }, {"value", "8u"}},
      {"EXPECT_NEAR", [] { VORN_EXPECT_NEAR(1.0, 1.5, 0.25); }, {"1.0", "1.5", "0.25"}},
      {"CHECK_THROWS_AS",
       [] { VORN_CHECK_THROWS_AS(static_cast<void>(1), std::logic_error); },
       {"static_cast<void>(1)"}},
      {"EXPECT_THROWS_WITH",
       [] { VORN_EXPECT_THROWS_WITH(throws_invalid(), "height"); },
       {"throws_invalid()", "\"height\""}},
      {"CHECK_OK", [&] { static_cast<void>(VORN_CHECK_OK(missing)); }, {"missing"}},
  };
  for (const PartsCase& c : cases) {
    try {
      c.check();
      // Reached only when the check did not throw; it records a failure and lets the remaining
      // rows run.
      ADD_FAILURE() << c.form << ": the check held";
    } catch (const check_harness::CheckFailure& failure) {
      EXPECT_EQ(failure.parts.expressions, c.expressions) << c.form;
      // No context is open around these checks, so a line here would have leaked from another
      // scope.
      EXPECT_EQ(failure.parts.context, std::vector<std::string>()) << c.form;
    }
  }
}

TEST(CheckForms, CarryTheContextLinesInnermostLast) {
  const int row = 3;
  const std::expected<int, std::string> missing = std::unexpected("no such row");
  // Runs a check under three context statements and returns the lines its failure carried. The
  // checks are written outside this lambda, so context must follow the scopes open at run time,
  // not the place in the source.
  const auto context_of = [&](const std::function<void()>& check) {
    VORN_CONTEXT("table " << std::string("prices"));
    VORN_CAPTURE(row, std::max(row, 1));
    VORN_CONTEXT("inner");
    try {
      check();
    } catch (const check_harness::CheckFailure& failure) {
      return failure.parts.context;
    }
    // Cannot equal the expected lines, so a check that wrongly holds shows up as a mismatch.
    return std::vector<std::string>{"the check held"};
  };
  // VORN_CAPTURE adds a line per value, which makes four lines from three statements.
  const std::vector<std::string> expected = {"context: table prices", "row := 3", "std::max(row, 1) := 3",
                                             "context: inner"};
  EXPECT_EQ(context_of([] { VORN_EXPECT(false); }), expected);
  // VORN_CHECK_OK's text keeps its fixed form without them; its parts list them still.
  EXPECT_EQ(context_of([&] { static_cast<void>(VORN_CHECK_OK(missing)); }), expected);
}

TEST(CheckForms, KeepTheCallersElse) {
  int branch = 0;
  // The missing braces are the point. If the macro expanded to a bare if, this else would pair
  // with it, nothing would run for branch 0, and branch would stay 0 instead of becoming 2.
  if (branch == 1)
    VORN_CHECK(false);
  else
    branch = 2;
  EXPECT_EQ(branch, 2);
}

}  // namespace
