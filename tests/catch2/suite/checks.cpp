// Every check form in the framework's names, each holding: decomposed
// comparisons, exceptions, matchers, Approx and the messages around them.
#include <catch2/catch_approx.hpp>
#include <catch2/catch_test_macros.hpp>
#include <catch2/matchers/catch_matchers_all.hpp>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace geometry {

// Has no operator<<, so its text in a check comes from the StringMaker below. Size is the other
// way round and is printed by its stream operator.
struct Point {
  int x;
  int y;
  bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

struct Size {
  int width;
  bool operator==(const Size& other) const { return width == other.width; }
};

std::ostream& operator<<(std::ostream& out, const Size& size) {
  return out << size.width << " wide";
}

}  // namespace geometry

template <>
struct Catch::StringMaker<geometry::Point> {
  // Point{1, 2} becomes "(1, 2)". The specialization has to stand before the first check that
  // prints a Point, or the general template would already be in use.
  static std::string convert(const geometry::Point& point) {
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
  }
};

namespace {

// Empty text throws the exception that the cases below expect; other text goes to std::stoi, which
// throws by itself when it finds no number.
int parse(const std::string& text) {
  if (text.empty())
    throw std::invalid_argument("empty text");
  return std::stoi(text);
}

// The base class supplies &&, || and !, so only the test and its description are written here.
class EvenMatcher : public Catch::Matchers::MatcherBase<int> {
 public:
  bool match(const int& value) const override { return value % 2 == 0; }
  std::string describe() const override { return "is even"; }
};

}  // namespace

TEST_CASE("decomposed comparisons", "[checks]") {
  const int three = 3;
  const unsigned four = 4;
  REQUIRE(three == 3);
  REQUIRE(three != 4);
  REQUIRE(three < 4);
  REQUIRE(three <= 3);
  REQUIRE(four > 3u);
  REQUIRE(four >= 4u);
  // A single value is checked by its conversion to bool, so 3 holds.
  CHECK(three);
  CHECK_FALSE(three == 4);
  REQUIRE_FALSE(three > 4);
  CHECK(std::string("text") == "text");
  CHECK(std::vector<int>{1, 2} == std::vector<int>{1, 2});
  CHECK(geometry::Point{1, 2} == geometry::Point{1, 2});
  CHECK(geometry::Size{3} == geometry::Size{3});
  const int* nothing = nullptr;
  CHECK(nothing == nullptr);
  CHECK_NOFAIL(three == 3);
  CHECKED_IF(three == 3) {
    SUCCEED();
  }
  // The body runs when the expression is false, the reverse of CHECKED_IF, so both SUCCEED calls
  // are reached.
  CHECKED_ELSE(three == 4) {
    SUCCEED();
  }
  // Checked by the compiler: a false condition would stop the build, not fail the case.
  STATIC_REQUIRE(sizeof(int) >= 2);
  STATIC_CHECK_FALSE(sizeof(int) == 0);
}

TEST_CASE("exceptions", "[checks]") {
  REQUIRE_THROWS(parse(""));
  CHECK_THROWS(parse(""));
  REQUIRE_THROWS_AS(parse(""), std::invalid_argument);
  // A base class is enough, as std::invalid_argument derives from std::logic_error.
  CHECK_THROWS_AS(parse(""), std::logic_error);
  REQUIRE_THROWS_WITH(parse(""), "empty text");
  CHECK_THROWS_WITH(parse(""), Catch::Matchers::ContainsSubstring("empty"));
  REQUIRE_THROWS_MATCHES(parse(""), std::invalid_argument, Catch::Matchers::Message("empty text"));
  CHECK_THROWS_MATCHES(parse(""), std::exception, Catch::Matchers::Message("empty text"));
  REQUIRE_NOTHROW(parse("12"));
  CHECK_NOTHROW(parse("3"));
}

TEST_CASE("matchers", "[checks][matchers]") {
  using namespace Catch::Matchers;
  const std::string greeting = "Hello, world";
  REQUIRE_THAT(greeting, Equals("Hello, world"));
  REQUIRE_THAT(greeting, Equals("hello, WORLD", Catch::CaseSensitive::No));
  REQUIRE_THAT(greeting, Contains("lo, w") && StartsWith("Hell") && EndsWith("world"));
  REQUIRE_THAT(greeting, Matches("H.*d"));
  REQUIRE_THAT(greeting, !Contains("moon") || Equals("never"));
  CHECK_THAT(1.0, WithinAbs(1.05, 0.1));
  // The difference of 1 is under 2 percent of either value.
  CHECK_THAT(100.0, WithinRel(101.0, 0.02));
  // nextafter gives the very next double, exactly one step away.
  CHECK_THAT(1.0, WithinULP(std::nextafter(1.0, 2.0), 1));
  CHECK_THAT(1.0f, WithinULP(1.0f, 0));
  const std::vector<int> values{3, 1, 2};
  CHECK_THAT(values, VectorContains(2));
  // Order does not matter here: 1 and 3 are both present, though 3 comes first in values. Equals
  // below does need the same order.
  CHECK_THAT(values, Contains(std::vector<int>{1, 3}));
  CHECK_THAT(values, Equals(std::vector<int>{3, 1, 2}));
  CHECK_THAT(values, UnorderedEquals(std::vector<int>{1, 2, 3}));
  CHECK_THAT(values, Contains(3));
  // The part in parentheses can never hold, so the result rests on the last matcher, and 4 is
  // even.
  CHECK_THAT(4, (EvenMatcher() && !EvenMatcher()) || EvenMatcher());
  CHECK_THAT(7, Predicate<int>([](int value) { return value > 5; }, "above five"));
}

TEST_CASE("Approx and its literal", "[checks][approx]") {
  using namespace Catch::literals;
  // The sum of the two doubles is not exactly 0.3, so a plain == would fail.
  REQUIRE(0.1 + 0.2 == Catch::Approx(0.3));
  REQUIRE(Catch::Approx(0.3) == 0.1 + 0.2);
  // Epsilon is relative, 0.01 of 100 allowing 1, while the margin below is absolute and includes
  // its bound of 0.5.
  REQUIRE(100.5 == Catch::Approx(100).epsilon(0.01));
  REQUIRE(1.5 == Catch::Approx(1).margin(0.5));
  REQUIRE(1.0 != Catch::Approx(1.1));
  REQUIRE(1.0 <= Catch::Approx(1.0));
  REQUIRE(2.0 >= Catch::Approx(1.0));
  REQUIRE(2.0 == 2.0_a);
  REQUIRE(3 == 3_a);
  REQUIRE_THROWS_AS(Catch::Approx(1).epsilon(-1), std::domain_error);
}

TEST_CASE("messages", "[checks][messages]") {
  int row = 4;
  INFO("row " << row);
  CAPTURE(row, row * 2);
  UNSCOPED_INFO("until the next check");
  WARN("a warning is shown with the output");
  CHECK(row == 4);
  SUCCEED("and nothing more");
}
