// The ordering checks: each passes exactly when its operator holds, and a
// failure names the operator and both values in the form of VORN_CHECK_EQ,
// then the two expressions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check_failure_message.hpp"
#include "check_harness/check_harness.hpp"

namespace {

// One row: the operator's short name, its operands, and the failure text, or nullopt where the
// check must hold.
struct OrderingCase {
  const char* check;
  int left;
  int right;
  std::optional<std::string> failure;
};

// The parameter names are part of the expected texts, "left is left, right is right", so renaming
// them changes the messages. A name that matches no branch runs no check and looks like one that
// held.
void run_check(const std::string& check, int left, int right) {
  if (check == "LT")
    VORN_CHECK_LT(left, right);
  if (check == "LE")
    VORN_CHECK_LE(left, right);
  if (check == "GT")
    VORN_CHECK_GT(left, right);
  if (check == "GE")
    VORN_CHECK_GE(left, right);
}

TEST(OrderingChecks, HoldExactlyWhenTheirOperatorDoes) {
  // The rows with equal operands tell strict from inclusive operators: 2 and 2 fail LT and GT but
  // pass LE and GE.
  const std::vector<OrderingCase> cases = {
      {"LT", 1, 2, std::nullopt},
      {"LT", 2, 2,
       "assertion `left < right` failed\n  left: 2\n right: 2\n  where: left is left, right is right"},
      {"LT", 3, -2,
       "assertion `left < right` failed\n  left: 3\n right: -2\n  where: left is left, right is right"},
      {"LE", 2, 2, std::nullopt},
      {"LE", 3, 2,
       "assertion `left <= right` failed\n  left: 3\n right: 2\n  where: left is left, right is right"},
      {"GT", 2, 1, std::nullopt},
      {"GT", 2, 2,
       "assertion `left > right` failed\n  left: 2\n right: 2\n  where: left is left, right is right"},
      {"GE", 2, 2, std::nullopt},
      {"GE", -1, 0,
       "assertion `left >= right` failed\n  left: -1\n right: 0\n  where: left is left, right is right"},
  };
  for (const OrderingCase& c : cases) {
    EXPECT_EQ(failure_of([&] { run_check(c.check, c.left, c.right); }), c.failure)
        << c.check << "(" << c.left << ", " << c.right << ")";
  }
}

TEST(OrderingChecks, ShowDebugTextsAndTheCheckPosition) {
  const std::vector<std::uint8_t> shorter = {1, 2};
  const std::vector<std::uint8_t> longer = {1, 2, 3};
  // The check must stay exactly two lines below this one, or the location compared at the end no
  // longer matches.
  const int line = __LINE__ + 2;
  try {
    // Vectors compare element by element, and a prefix counts as less than the longer vector, so
    // this check fails.
    VORN_CHECK_GE(shorter, longer);
    FAIL() << "the check held";
  } catch (const check_harness::CheckFailure& failure) {
    EXPECT_EQ(failure.message,
              "assertion `left >= right` failed\n  left: [1, 2]\n right: [1, 2, 3]\n"
              "  where: left is shorter, right is longer");
    EXPECT_EQ(failure.location.line(), static_cast<std::uint_least32_t>(line));
  }
}

// Each check evaluates its operands once and uses only its own operator.
struct OnlyLess {
  int value;
  // The type's sole comparison: a check for < written in terms of > or == would not compile with
  // it.
  bool operator<(const OnlyLess& other) const { return value < other.value; }
  // Supplies the text shown for the operands in the failure below.
  std::string debug() const { return "OnlyLess(" + std::to_string(value) + ")"; }
};

TEST(OrderingChecks, NeedOnlyTheirOwnOperatorAndEvaluateOperandsOnce) {
  int evaluations = 0;
  const auto counted = [&](int value) {
    ++evaluations;
    return OnlyLess{value};
  };
  EXPECT_EQ(failure_of([&] { VORN_CHECK_LT(counted(2), counted(1)); }),
            "assertion `left < right` failed\n  left: OnlyLess(2)\n right: OnlyLess(1)\n"
            "  where: left is counted(2), right is counted(1)");
  // One call for each operand. Evaluating them again to build the failure text would give 4.
  EXPECT_EQ(evaluations, 2);
}

}  // namespace
