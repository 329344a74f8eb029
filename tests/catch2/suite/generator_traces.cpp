// Cases whose runs print where they are, one line per run and section, to
// compare with the runs the framework's documentation describes for
// generators and sections together.
#include <catch2/catch_test_macros.hpp>
#include <catch2/generators/catch_generators_all.hpp>

#include <cstdio>
#include <string>

namespace {

// One line in the case's output, written in one piece.
void trace(const std::string& line) {
  // puts adds the newline itself, so callers pass the line without one.
  std::puts(line.c_str());
}

}  // namespace

TEST_CASE("trace: a generator before two sections", "[trace]") {
  // The generator stands outside both sections, so its value is held while they take their turns:
  // "1 x", "1 y", "2 x", "2 y".
  const int value = GENERATE(1, 2);
  SECTION("x") {
    trace(std::to_string(value) + " x");
  }
  SECTION("y") {
    trace(std::to_string(value) + " y");
  }
}

TEST_CASE("trace: two generators", "[trace]") {
  const int a = GENERATE(1, 2);
  // The later generator moves first, like an inner loop: "1 3", "1 4", "2 3", "2 4".
  const int b = GENERATE(3, 4);
  trace(std::to_string(a) + " " + std::to_string(b));
}

TEST_CASE("trace: a generator inside a section, then a sibling", "[trace]") {
  SECTION("a") {
    // The values are used up before the sibling has its turn: "a 1", "a 2", "a 3", then a single
    // "b".
    const int value = GENERATE(1, 2, 3);
    trace("a " + std::to_string(value));
  }
  SECTION("b") {
    trace("b");
  }
}

TEST_CASE("trace: a section, then a generator and a section", "[trace]") {
  SECTION("a") {
    trace("a");
  }
  // A run that entered "a" still goes on to this line and prints "after the generator", but it
  // cannot enter "b" as well.
  const int value = GENERATE(1, 2);
  trace("after the generator " + std::to_string(value));
  SECTION("b") {
    trace("b " + std::to_string(value));
  }
}

TEST_CASE("trace: nested sections under a generator", "[trace]") {
  // Two letters times two inner sections make four runs, and both inner sections finish with 'p'
  // before 'q' starts.
  const char letter = GENERATE('p', 'q');
  SECTION("outer") {
    SECTION("inner 1") {
      trace(std::string(1, letter) + " outer inner 1");
    }
    SECTION("inner 2") {
      trace(std::string(1, letter) + " outer inner 2");
    }
  }
}

TEST_CASE("trace: a generator in a nested section", "[trace]") {
  SECTION("outer") {
    SECTION("first") {
      // The end of the range is left out, so the values are 0, 1 and 2.
      const int value = GENERATE(range(0, 3));
      trace("first " + std::to_string(value));
    }
    SECTION("second") {
      trace("second");
    }
  }
  SECTION("last") {
    trace("last");
  }
}

TEST_CASE("trace: a failed REQUIRE ends one value's run only", "[trace][!mayfail]") {
  const int value = GENERATE(1, 2, 3);
  trace("value " + std::to_string(value));
  // With 2 this throws, so "value 2" has no "after 2" behind it, yet the case is entered again for
  // 3.
  REQUIRE(value != 2);
  trace("after " + std::to_string(value));
}

TEST_CASE("trace: adapters over a range", "[trace]") {
  // The filter passes 3, 6, 9 and so on, and take stops after 9; with the two texts below that
  // makes six lines, from "3 10" to "9 20".
  const int value = GENERATE(take(3, filter([](int i) { return i % 3 == 0; }, range(1, 100))));
  const std::string text = GENERATE(map([](int i) { return std::to_string(i * 10); }, values({1, 2})));
  trace(std::to_string(value) + " " + text);
}

TEST_CASE("trace: chunks and a table", "[trace]") {
  // The fifth value cannot fill a chunk of two and is dropped, leaving {1, 2} and {3, 4}. Paired
  // with the two table rows, the first line is "2:1 1 one".
  const auto chunk_of = GENERATE(chunk(2, values({1, 2, 3, 4, 5})));
  const auto [number, word] = GENERATE(table<int, std::string>({{1, "one"}, {2, "two"}}));
  trace(std::to_string(chunk_of.size()) + ":" + std::to_string(chunk_of.front()) + " " +
        std::to_string(number) + " " + word);
}
