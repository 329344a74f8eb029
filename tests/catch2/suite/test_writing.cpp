// Every form of writing a case in the framework's names: free-text names and
// tags, hidden cases, fixtures, scenarios, template cases, sections,
// benchmarks and the marks that let a case fail.
#include <catch2/benchmark/catch_benchmark.hpp>
#include <catch2/catch_template_test_macros.hpp>
#include <catch2/catch_test_macros.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// In a test spec on the command line a comma separates patterns and brackets mark a tag, so
// choosing this case by its name takes backslash escapes.
TEST_CASE("a name with spaces, commas and [brackets]", "[names][punctuation]") {
  CHECK(true);
}

TEST_CASE("Names are matched without regard to case", "[names]") {
  SUCCEED();
}

TEST_CASE("a case without tags") {
  REQUIRE(1 + 1 == 2);
}

// A hidden case is left out of a run that names no tests, and runs when a name or tag selects it.
TEST_CASE("hidden by [.]", "[.][names]") {
  SUCCEED();
}

// [.slow] is short for [.][slow], so the case is hidden and can be chosen as [slow].
TEST_CASE("hidden by [.slow]", "[.slow]") {
  SUCCEED();
}

namespace {

class Counter {
 protected:
  // Protected is enough here: the case body becomes a member of a class derived from the fixture.
  int count = 1;
  void add(int amount) { count += amount; }
};

template <class T>
struct Box {
  std::vector<T> items{T{}, T{}};
};

}  // namespace

TEST_CASE_METHOD(Counter, "a fixture's members are the body's", "[fixture]") {
  add(2);
  REQUIRE(count == 3);
}

SCENARIO("a scenario of given, when and then", "[bdd]") {
  GIVEN("an empty vector") {
    std::vector<int> values;
    WHEN("a value is pushed") {
      values.push_back(7);
      THEN("it holds one value") {
        REQUIRE(values.size() == 1u);
      }
      AND_THEN("that value is the one pushed") {
        REQUIRE(values.front() == 7);
      }
    }
    // A sibling of the WHEN above, so it is entered in another run, where GIVEN has built a new
    // vector and nothing was pushed.
    AND_WHEN("nothing is pushed") {
      THEN("it stays empty") {
        REQUIRE(values.empty());
      }
    }
  }
}

// The parentheses round the map type keep its comma from splitting it into two macro arguments.
TEMPLATE_TEST_CASE("a template case per type", "[template]", int, double, (std::map<int, std::string>)) {
  TestType value{};
  CHECK(value == TestType{});
}

using ListedTypes = std::tuple<char, long>;
TEMPLATE_LIST_TEST_CASE("a template case per listed type", "[template]", ListedTypes) {
  CHECK(sizeof(TestType) >= 1u);
}

TEMPLATE_TEST_CASE_METHOD(Box, "a template fixture per type", "[template][fixture]", int, std::string) {
  // The base class depends on the template parameter, so its member is found only through this.
  REQUIRE(this->items.size() == 2u);
}

TEST_CASE("sections run apart, each from fresh set-up", "[sections]") {
  std::vector<int> values{1, 2};
  SECTION("push") {
    values.push_back(3);
    REQUIRE(values.size() == 3u);
    // Entered in the same run as "push", so the size goes from 2 to 3 and back to 2.
    SECTION("and pop") {
      values.pop_back();
      REQUIRE(values.size() == 2u);
    }
  }
  SECTION("pop") {
    values.pop_back();
    REQUIRE(values.size() == 1u);
  }
  for (int n : {4, 5}) {
    // The streamed number gives each pass a name of its own, "push 4" and "push 5", by which the
    // framework tells the sections apart.
    DYNAMIC_SECTION("push " << n) {
      values.push_back(n);
      REQUIRE(values.back() == n);
    }
  }
}

TEST_CASE("a benchmark runs its body once as a check", "[benchmark]") {
  std::size_t calls = 0;
  BENCHMARK("counting") {
    // Returning the count gives the framework a result to keep, so the work is not optimised away.
    return ++calls;
  };
  BENCHMARK_ADVANCED("measured")(Catch::Benchmark::Chronometer meter) {
    meter.measure([&] { return ++calls; });
  };
  // Holds only if the two bodies ran twice between them; repeated samples would push the count
  // higher.
  REQUIRE(calls == 2u);
}

TEST_CASE("a failure that [!mayfail] allows", "[marks][!mayfail]") {
  // CHECK records its failure and goes on, so the REQUIRE below fails as well in the same run.
  CHECK(1 == 2);
  REQUIRE(false);
}

TEST_CASE("a failure that [!shouldfail] wants", "[marks][!shouldfail]") {
  // The mark turns the result round: if this held, the case would be reported as failed.
  REQUIRE(1 == 2);
}

TEST_CASE("SKIP ends a case without failing it", "[marks]") {
  // SKIP leaves the body by an exception, so the FAIL below is not run.
  SKIP("nothing to check on this machine");
  FAIL("not reached");
}
