// The five self-checks of vorn-elf-check, written as GoogleTest tests over the
// same library with the same inputs, so that the two executables differ only
// in the runner that drives them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_elf::apply_relocation;

// Lowest byte first, whatever the host's byte order: 0xFFF00000 becomes 00 00 F0 FF.
std::array<std::uint8_t, 4> word_array(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

std::uint32_t word_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool write_file(const std::filesystem::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // A short write counts as failure. The close comes first in the return expression so that the
  // descriptor is released even when the write failed.
  const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  return ::close(fd) == 0 && written;
}

// Each call starts with a new digest and an empty visited set, so two results can differ only
// through what the traversal reads. A failed traversal is recorded as a test failure, but the
// function still returns a digest.
std::array<std::uint8_t, 32> fingerprint(const std::filesystem::path& source) {
  vorn_elf::Sha256 digest;
  vorn_elf::VisitedSet visited;
  EXPECT_TRUE(vorn_elf::hash_local_source(digest, source, visited).has_value());
  return digest.finalize();
}

TEST(Selfcheck, AppliesOstrelFields) {
  std::array<std::uint8_t, 4> bytes = word_array(0xFFF00000);
  ASSERT_TRUE(apply_relocation(bytes, 0, 3, 0xABCDE, 0x4C000).has_value());
  EXPECT_EQ(word_of(bytes), 0xFFFABCDEu);

  bytes = word_array(0xFFF80000);
  ASSERT_TRUE(apply_relocation(bytes, 0, 8, 0x50120, 0x4C000).has_value());
  // The field holds the value in words: 0x50120 / 4 = 0x14048. The mask keeps the low 19 bits,
  // leaving the opcode bits out of this comparison.
  EXPECT_EQ(word_of(bytes) & 0x7FFFFu, 0x14048u);
}

TEST(Selfcheck, InstructionFieldsPreserveOpcodesAndRejectInvalidRelocations) {
  struct FieldRow {
    std::uint32_t relocation;
    std::uint32_t bits;
    std::uint32_t shift;
  };
  // Relocation type, field width in bits, and how many low bits of the value are dropped before it
  // is stored.
  constexpr std::array<FieldRow, 4> rows{{{7, 18, 2}, {8, 19, 2}, {3, 20, 0}, {17, 21, 0}}};
  constexpr std::array<std::uint32_t, 3> opcodes{0x00000000, 0xFFFFFFFF, 0xA55A963C};
  for (const FieldRow& row : rows) {
    // For type 7 the mask is 0x3FFFF, so the field is tried at 0, 1, 0x1FFFF and 0x3FFFF; shifted
    // left by 2, the largest input is 0xFFFFC.
    const std::uint32_t mask = (std::uint32_t{1} << row.bits) - 1;
    const std::array<std::uint32_t, 4> values{0, 1, mask >> 1, mask};
    for (const std::uint32_t opcode : opcodes) {
      for (const std::uint32_t value : values) {
        std::array<std::uint8_t, 4> bytes = word_array(opcode);
        ASSERT_TRUE(
            apply_relocation(bytes, 0, row.relocation, std::uint64_t{value} << row.shift, 0).has_value());
        EXPECT_EQ(word_of(bytes), (opcode & ~mask) | value);
      }
      // One past the largest field value must be refused, for type 7 0x40000 << 2 = 0x100000, and
      // the word must keep its old contents after the refusal.
      std::array<std::uint8_t, 4> bytes = word_array(opcode);
      EXPECT_FALSE(
          apply_relocation(bytes, 0, row.relocation, (std::uint64_t{mask} + 1) << row.shift, 0).has_value());
      EXPECT_EQ(word_of(bytes), opcode);
      // 3 is not a multiple of 4, so a shift by 2 would lose bits. Types with no shift are skipped
      // because 3 is an ordinary value for them.
      if (row.shift != 0) {
        EXPECT_FALSE(apply_relocation(bytes, 0, row.relocation, 3, 0).has_value());
        EXPECT_EQ(word_of(bytes), opcode);
      }
    }
  }

  constexpr std::array<std::uint32_t, 9> bounds_types{1, 2, 4, 5, 7, 8, 3, 17, 9};
  // Offset 4 is the first position past the four-byte image. With the largest size_t, adding a
  // field width wraps round to a small number, so a bounds check written as offset + width <= size
  // would wrongly pass.
  constexpr std::array<std::size_t, 2> bounds_offsets{4, std::numeric_limits<std::size_t>::max()};
  for (const std::uint32_t relocation : bounds_types) {
    for (const std::size_t offset : bounds_offsets) {
      std::array<std::uint8_t, 4> bytes{0xA5, 0xA5, 0xA5, 0xA5};
      EXPECT_FALSE(apply_relocation(bytes, offset, relocation, 0, 0).has_value());
      EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xA5, 0xA5, 0xA5, 0xA5}));
    }
  }
}

TEST(Selfcheck, LocalIncludeChangesInvalidateKernelSources) {
  const char* configured = std::getenv("TMPDIR");
  const std::filesystem::path work_dir = std::filesystem::path(configured != nullptr ? configured : "/tmp") /
                                         ("vorn-elf-peer-includes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work_dir);
  const std::filesystem::path source = work_dir / "source.S";
  const std::filesystem::path worker = work_dir / "worker.inc";
  // The two files include each other, so the traversal has to stop at a file it has already
  // visited instead of following the cycle for ever.
  ASSERT_TRUE(write_file(source, "#include \"worker.inc\"\n"));
  ASSERT_TRUE(write_file(worker, "#include \"source.S\"\nfirst"));

  const std::array<std::uint8_t, 32> first = fingerprint(source);
  EXPECT_EQ(first, fingerprint(source));
  // Only the included file changes; the root source keeps its bytes, so a different fingerprint
  // shows that the contents of includes are hashed too.
  ASSERT_TRUE(write_file(worker, "#include \"source.S\"\nsecond"));
  EXPECT_NE(first, fingerprint(source));

  std::filesystem::remove_all(work_dir);
}

// The distance from the image base is 0x50000 - 0x4C000 = 0x4000, or 0x1000 words. Its low 12 bits
// are zero and the next four hold 1, which appears at bit 16 as 0x10000. The starting word has
// every field bit clear, so the result comes from the relocation alone.
TEST(Selfcheck, RunRelocationIsImageRelative) {
  std::array<std::uint8_t, 4> bytes = word_array(0xFFF0F000);
  ASSERT_TRUE(apply_relocation(bytes, 0, 9, 0x50000, 0x4C000).has_value());
  EXPECT_EQ(word_of(bytes) & 0xF0FFFu, 0x10000u);
}

// 0x4C0DC rounds up by 4 to the next multiple of 16, while an address already on a boundary must
// stay where it is.
TEST(Selfcheck, SectionAlignmentUsesAbsoluteImageAddress) {
  EXPECT_EQ(vorn_elf::align_address(0x4C0DC, 16).value(), 0x4C0E0u);
  EXPECT_EQ(vorn_elf::align_address(0x4C0E0, 16).value(), 0x4C0E0u);
}

}  // namespace
