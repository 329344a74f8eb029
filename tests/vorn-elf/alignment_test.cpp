// Rounding sizes and image addresses up to power-of-two alignments.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "elf_results.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using test_support::fails_with;
using test_support::succeeded;

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
// The largest power of two that a 64-bit size_t can hold.
constexpr std::size_t kTop = std::size_t{1} << 63;

// Either the aligned result or the failure message.
struct AlignCase {
  std::size_t value;
  std::size_t alignment;
  // Compared on success alone; the failure rows put 0 here as a filler.
  std::size_t expected;
  // Null means the call must succeed.
  const char* error;
};

class Align : public ::testing::TestWithParam<AlignCase> {};

TEST_P(Align, RoundsUpOrFails) {
  const AlignCase& c = GetParam();
  auto result = vorn_elf::align(c.value, c.alignment);
  if (c.error != nullptr) {
    EXPECT_TRUE(fails_with(result, c.error));
  } else {
    // ASSERT stops the test here on failure, so the dereference below is not reached without a
    // value.
    ASSERT_TRUE(succeeded(result));
    EXPECT_EQ(*result, c.expected);
  }
}

constexpr const char* kNotPowerOfTwo = "non-power-of-two section alignment";

// The overflow rows sit just past what fits. kMax - 14 is 2^64 - 15, whose next multiple of 16 is
// 2^64, and kTop + 1 would also round up to 2^64. By contrast kMax - 1 is already even, so
// aligning it to 2 returns it unchanged, as does any value with alignment 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Align,
    ::testing::Values(AlignCase{0x4C0DC, 0x1000, 0x4D000, nullptr}, AlignCase{0x4C0DC, 16, 0x4C0E0, nullptr},
                      AlignCase{0x4C0E0, 16, 0x4C0E0, nullptr}, AlignCase{0, 1, 0, nullptr},
                      AlignCase{0, 4096, 0, nullptr}, AlignCase{0, kTop, 0, nullptr},
                      AlignCase{12345, 1, 12345, nullptr}, AlignCase{kMax, 1, kMax, nullptr},
                      AlignCase{1, kTop, kTop, nullptr}, AlignCase{kTop, kTop, kTop, nullptr},
                      AlignCase{kMax - 1, 2, kMax - 1, nullptr},
                      // The alignment test comes before any arithmetic on the value.
                      AlignCase{0, 0, 0, kNotPowerOfTwo}, AlignCase{5, 3, 0, kNotPowerOfTwo},
                      AlignCase{8, 6, 0, kNotPowerOfTwo}, AlignCase{kMax, 0, 0, kNotPowerOfTwo},
                      AlignCase{16, kMax, 0, kNotPowerOfTwo}, AlignCase{kMax, 2, 0, "alignment overflow"},
                      AlignCase{kTop + 1, kTop, 0, "alignment overflow"},
                      AlignCase{kMax - 14, 16, 0, "alignment overflow"}));

// The address and result are 32 bits wide but the alignment is a size_t, so a row can ask for an
// alignment larger than any address.
struct AlignAddressCase {
  std::uint32_t address;
  std::size_t alignment;
  std::uint32_t expected;
  const char* error;
};

class AlignAddress : public ::testing::TestWithParam<AlignAddressCase> {};

TEST_P(AlignAddress, RoundsUpOrFails) {
  const AlignAddressCase& c = GetParam();
  auto result = vorn_elf::align_address(c.address, c.alignment);
  if (c.error != nullptr) {
    EXPECT_TRUE(fails_with(result, c.error));
  } else {
    ASSERT_TRUE(succeeded(result));
    EXPECT_EQ(*result, c.expected);
  }
}

// The limit here is the 32-bit result, not size_t. 0xFFFFFFF0 is a multiple of 16 and stays, while
// 0xFFFFFFF1 would round to 2^32 and must fail. Address 1 with alignment 2^32 fails for the same
// reason, yet address 0 passes even with kTop, since 0 is a multiple of every alignment.
INSTANTIATE_TEST_SUITE_P(
    Table, AlignAddress,
    ::testing::Values(
        AlignAddressCase{0x4C0DC, 16, 0x4C0E0, nullptr}, AlignAddressCase{0x4C0E0, 16, 0x4C0E0, nullptr},
        AlignAddressCase{0xFFFFFFF0, 16, 0xFFFFFFF0, nullptr},
        AlignAddressCase{0xFFFFFFFF, 1, 0xFFFFFFFF, nullptr}, AlignAddressCase{0, kTop, 0, nullptr},
        AlignAddressCase{0x80000000, std::size_t{1} << 31, 0x80000000, nullptr},
        AlignAddressCase{0, 0, 0, kNotPowerOfTwo}, AlignAddressCase{0x1000, 12, 0, kNotPowerOfTwo},
        AlignAddressCase{0xFFFFFFF1, 16, 0, "aligned address overflow"},
        AlignAddressCase{1, std::size_t{1} << 32, 0, "aligned address overflow"},
        AlignAddressCase{1, kTop, 0, "aligned address overflow"}));

}  // namespace
