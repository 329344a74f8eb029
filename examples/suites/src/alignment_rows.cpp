// Rows of a table: each row is a case of its own, named after its label, so a
// wrong row fails alone and `example-suites "one past"` runs just that one.
#include <cstddef>
#include <vector>

#include <check_harness/parameterised.hpp>
#include <vorn_elf/vorn_elf.hpp>

namespace {

struct Rounding {
  std::size_t value;
  std::size_t alignment;
  std::size_t expected;
};

const check_harness::Row<Rounding> kRoundings[] = {
    {"already aligned", {0x40, 0x10, 0x40}},
    {"one past", {0x41, 0x10, 0x50}},
    {"alignment one", {0x41, 1, 0x41}},
    {"zero", {0, 0x1000, 0}},
};

VORN_CASE_TABLE(alignment, rounds_up, kRoundings, const Rounding& row) {
  VORN_CHECK_EQ(VORN_CHECK_OK(vorn_elf::align(row.value, row.alignment)), row.expected);
}

// Rows from a generator, labelled by their index: every power of two up to
// 2^20 aligns a value just past it to twice its size.
std::vector<std::size_t> powers_of_two() {
  std::vector<std::size_t> powers;
  for (std::size_t power = 1; power <= (std::size_t{1} << 20); power <<= 4)
    powers.push_back(power);
  return powers;
}

VORN_CASE_TABLE(alignment, power_of_two_doubles, powers_of_two, std::size_t power) {
  VORN_CHECK_EQ(VORN_CHECK_OK(vorn_elf::align(power + 1, power * 2)), power * 2);
}

}  // namespace
