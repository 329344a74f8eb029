// Bounded reads and writes on a section image.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "elf_results.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using test_support::fails_with;
using test_support::succeeded;

// Pins down the bounds rule that `read_u32` and `write` share: an access succeeds only if its
// whole range lies inside the image, and otherwise gives the same "relocation outside section"
// error. Offsets near the top of `size_t` are included because offset plus width wraps there to a
// small number. The write cases also compare the whole image afterwards, so a partial write would
// be noticed.
constexpr std::size_t kLargestOffset = std::numeric_limits<std::size_t>::max();

TEST(ReadU32, ReadsLittleEndianWordAndRefusesEveryOffsetPastTheLastWhole) {
  const std::vector<std::uint8_t> image = {0x3C, 0x96, 0x5A, 0xA5};
  auto word = vorn_elf::read_u32(image, 0);
  ASSERT_TRUE(succeeded(word));
  EXPECT_EQ(*word, 0xA55A963Cu);
  // In four bytes only offset 0 leaves room for a word. The largest offset minus 2, plus 4, wraps
  // to 1, which a plain comparison of the sum with the size would accept.
  for (std::size_t offset : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5},
                             kLargestOffset - 2, kLargestOffset}) {
    EXPECT_TRUE(fails_with(vorn_elf::read_u32(image, offset), "relocation outside section")) << offset;
  }
}

TEST(ReadU32, ReadsAnUnalignedWordInsideALargerImage) {
  // The word is bytes 1 to 4, lowest first; the 0x00 and 0xFF around it would show in the value if
  // the read were off by one.
  const std::vector<std::uint8_t> image = {0x00, 0x78, 0x56, 0x34, 0x12, 0xFF};
  auto word = vorn_elf::read_u32(image, 1);
  ASSERT_TRUE(succeeded(word));
  EXPECT_EQ(*word, 0x12345678u);
}

TEST(ReadU32, EmptyImageHasNoWord) {
  EXPECT_TRUE(fails_with(vorn_elf::read_u32({}, 0), "relocation outside section"));
}

struct WriteCase {
  std::size_t image_size;
  std::size_t offset;
  std::size_t width;
  bool fits;
};

class Write : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Write, CopiesTheRunOnlyWhenItFitsAndTouchesNothingOtherwise) {
  const WriteCase& c = GetParam();
  std::vector<std::uint8_t> image(c.image_size);
  // Image bytes start at 0xA0 and run bytes at 0x10, so with at most eight of each no value occurs
  // in both and any misplaced byte is visible.
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::vector<std::uint8_t> bytes(c.width);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(0x10 + i);

  std::vector<std::uint8_t> expected = image;
  // Done only for fitting cases, since forming an iterator beyond the end would be undefined
  // behaviour.
  if (c.fits)
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));

  auto result = vorn_elf::write(image, c.offset, bytes);
  if (c.fits) {
    EXPECT_TRUE(succeeded(result));
  } else {
    EXPECT_TRUE(fails_with(result, "relocation outside section"));
  }
  EXPECT_EQ(image, expected);
}

// An empty run must also start within the image: offset 4 of 4 is accepted, offset 5 is not. The
// largest offset minus 1, with width 2, wraps to exactly 0.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Write,
    ::testing::Values(WriteCase{4, 2, 2, true}, WriteCase{4, 3, 2, false}, WriteCase{4, 0, 4, true},
                      WriteCase{4, 0, 8, false}, WriteCase{4, 4, 0, true}, WriteCase{4, 5, 0, false},
                      WriteCase{0, 0, 0, true}, WriteCase{0, 0, 1, false}, WriteCase{8, 0, 8, true},
                      WriteCase{8, 1, 8, false}, WriteCase{4, kLargestOffset, 0, false},
                      WriteCase{4, kLargestOffset, 2, false}, WriteCase{4, kLargestOffset - 1, 2, false}));

TEST(Write, BoundsFailureHasTheLinkDebugText) {
  std::vector<std::uint8_t> image(4);
  const std::uint8_t bytes[2] = {1, 2};
  auto result = vorn_elf::write(image, 3, bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().debug(), R"(Link("relocation outside section"))");
}

}  // namespace
