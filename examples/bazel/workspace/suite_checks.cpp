// Cases enough for four shards to share, and one that ends the process in
// the middle of a run, which the runner must see as a failure.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>

namespace {

std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

VORN_CHECK_CASE(alignment, rounds_up) {
  VORN_CHECK_EQ(align_up(5, 4), 8u);
}

VORN_CHECK_CASE(alignment, keeps_aligned_values) {
  VORN_CHECK_EQ(align_up(16, 8), 16u);
}

VORN_CHECK_CASE(alignment, one_keeps_everything) {
  VORN_CHECK_EQ(align_up(7, 1), 7u);
}

VORN_CHECK_CASE(text, concatenates) {
  VORN_CHECK_EQ(std::string("ab") + "cd", "abcd");
}

VORN_CHECK_CASE(text, finds_a_word) {
  VORN_CHECK_EQ(std::string("a shard of a run").find("shard"), 2u);
}

VORN_CHECK_CASE(text, empty_is_empty) {
  VORN_CHECK(std::string().empty());
}

VORN_CHECK_CASE(numbers, add) {
  VORN_CHECK_EQ(2 + 2, 4);
}

VORN_CHECK_CASE(numbers, compare) {
  VORN_CHECK_LT(-1, 0);
}

// Run only when asked (--test_arg=--include-ignored): it leaves the process
// with status 3 before the run's report is done.
VORN_CHECK_CASE_WITH(premature, exits_early, check_harness::CaseOptions{}.ignored("ends the process")) {
  std::exit(3);
}
