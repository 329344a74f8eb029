// Cases in Catch2's names: a section per operation, a generator of sizes.
#include <catch2/catch_test_macros.hpp>
#include <catch2/generators/catch_generators.hpp>
#include <catch2/matchers/catch_matchers_vector.hpp>

#include <cstddef>
#include <vector>

TEST_CASE("a vector grows and shrinks", "[vector]") {
  // Catch2 reruns the case from the top for each size and section, so 0 and 3 elements with two
  // sections make four runs, each on a fresh vector.
  const std::size_t size = GENERATE(0u, 3u);
  std::vector<int> values(size, 7);
  SECTION("push") {
    values.push_back(1);
    REQUIRE(values.size() == size + 1);
    // The initial elements are all 7, so a 1 can only come from the push.
    CHECK_THAT(values, Catch::Matchers::VectorContains(1));
  }
  SECTION("clear") {
    values.clear();
    REQUIRE(values.empty());
  }
}

TEST_CASE("a name, with a comma", "[vector][names]") {
  CHECK(std::vector<int>{1, 2} != std::vector<int>{2, 1});
}
