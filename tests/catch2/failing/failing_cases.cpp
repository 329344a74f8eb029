// Cases that fail on purpose, one way each, for the whole texts of their
// failures, and cases for the options that stop or narrow a run; built with
// the version 2 header's own main.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int parse(const std::string& text) {
  if (text.empty())
    throw std::invalid_argument("empty text");
  return std::stoi(text);
}

}  // namespace

TEST_CASE("comparison") {
  const int left = 1;
  const int right = 2;
  CHECK(left == right);
  REQUIRE_FALSE(left == 1);
}

TEST_CASE("values and messages") {
  const std::string name = "vorn";
  const std::vector<int> values{1, 2};
  INFO("the name is " << name);
  CAPTURE(values.size());
  CHECK(name == "elf");
  CHECK(values == std::vector<int>{2, 1});
  CHECK(2.5 == Approx(2.0));
  CHECK(1.5f == 2.0f);
  CHECK('a' == 'b');
}

TEST_CASE("exceptions") {
  CHECK_THROWS(parse("1"));
  CHECK_THROWS_AS(parse(""), std::out_of_range);
  CHECK_THROWS_WITH(parse(""), "full text");
  CHECK_NOTHROW(parse(""));
  CHECK(parse("") == 1);
}

TEST_CASE("matchers") {
  using namespace Catch::Matchers;
  CHECK_THAT(std::string("hello"), StartsWith("he") && EndsWith("x"));
  CHECK_THAT(1.0, WithinAbs(2.0, 0.5));
}

TEST_CASE("explicit failures") {
  FAIL_CHECK("first " << 1);
  FAIL("second");
}

TEST_CASE("a failure in one section", "[sections]") {
  SECTION("holds") {
    SUCCEED();
  }
  SECTION("fails") {
    REQUIRE(1 == 0);
  }
}

TEST_CASE("a generator's value fails", "[generators]") {
  const int value = GENERATE(1, 2, 3);
  CHECK(value != 2);
}

TEST_CASE("[!shouldfail] that holds", "[!shouldfail]") {
  CHECK(true);
}

TEST_CASE("an exception escapes") {
  parse("");
}

// For -x: each failed check counts towards the run's limit.
TEST_CASE("three failed checks", "[abort]") {
  CHECK(1 == 2);
  CHECK(2 == 3);
  CHECK(3 == 4);
  std::printf("three failed checks: the end\n");
}

TEST_CASE("one failed check", "[abort]") {
  CHECK(4 == 5);
  std::printf("one failed check: the end\n");
}

// For -c: each run prints the path of sections it went through.
TEST_CASE("a tree of sections", "[sections]") {
  std::string path = "case";
  SECTION("sa") {
    path += "/sa";
    SECTION("sb") {
      path += "/sb";
    }
    SECTION("sc") {
      path += "/sc";
    }
  }
  SECTION("sd") {
    path += "/sd";
    SECTION("se") {
      path += "/se";
    }
    SECTION("sb") {
      path += "/sb";
    }
  }
  SECTION("sb") {
    path += "/sb";
  }
  std::printf("%s\n", path.c_str());
}

// For the benchmark options: how often each body ran.
TEST_CASE("benchmarks", "[benchmark]") {
  std::size_t plain = 0;
  std::size_t advanced = 0;
  BENCHMARK("plain") {
    return ++plain;
  };
  BENCHMARK_ADVANCED("advanced")(Catch::Benchmark::Chronometer meter) {
    const std::vector<std::size_t> steps(static_cast<std::size_t>(meter.runs()), 1);  // not timed
    meter.measure([&](int run) { return advanced += steps[static_cast<std::size_t>(run)]; });
  };
  const auto times = [](std::size_t count) {
    return count == 0 ? "never" : count == 1 ? "once" : "many times";
  };
  std::printf("plain ran %s, advanced ran %s\n", times(plain), times(advanced));
}

// UNSCOPED_INFO: shown by the next check only, and only if that one fails.
TEST_CASE("unscoped messages") {
  const int value = 1;
  UNSCOPED_INFO("taken by a check that holds");
  CHECK(value == 1);
  UNSCOPED_INFO("taken by a check that fails");
  CHECK(value == 2);
  CHECK(value == 3);
}
