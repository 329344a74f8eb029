// What a relocation failure tells a linker through its accessors, and whole
// tables applied all or nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "elf_results.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_elf::ElfError;
using vorn_elf::RelocationEntry;
using Failure = ElfError::RelocationFailure;

constexpr std::uint32_t kImageBase = 0x4C000;

struct FailureCase {
  const char* label;
  std::uint32_t type;
  std::uint64_t value;
  std::size_t offset;
  Failure failure;
  std::uint64_t shown;  // what value() gives
  const char* message;
};

// One failure of each form; the value is the one the message shows for a
// value the field cannot hold, and the value passed in otherwise.
const FailureCase kFailures[] = {
    {"below the base", 9, 0x4B000, 0x10, Failure::Unrepresentable, 0x4B000,
     "unrepresentable relocation type 9 value 0x4b000"},
    {"quotient too large", 14, 0x80000, 4, Failure::Unrepresentable, 0x10000,
     "unrepresentable relocation type 14 value 0x10000"},
    {"byte past the end", 1, 0, 16, Failure::Unrepresentable, 0,
     "unrepresentable relocation type 1 value 0x0"},
    {"field past the end", 4, 0x1234, 14, Failure::OutsideSection, 0x1234, "relocation outside section"},
    {"unknown type", 12, 7, 0, Failure::UnknownRelocation, 7, "unknown Ostrel relocation 12"},
};

TEST(RelocationFailure, AccessorsGiveTypeValueAndOffset) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.label);
    std::array<std::uint8_t, 16> image{};
    auto result = vorn_elf::apply_relocation(image, c.offset, c.type, c.value, kImageBase);
    ASSERT_TRUE(test_support::fails_with(result, c.message));
    const ElfError& error = result.error();
    EXPECT_EQ(error.relocation_failure(), c.failure);
    EXPECT_EQ(error.relocation_type(), c.type);
    EXPECT_EQ(error.value(), c.shown);
    EXPECT_EQ(error.offset(), c.offset);
    EXPECT_EQ(error.entry(), std::nullopt);
    EXPECT_EQ(error.debug(), std::string("Link(\"") + c.message + "\")");
  }
}

// Only what the failing call knew is there.
TEST(RelocationFailure, OtherErrorsCarryOnlyWhatTheCallKnew) {
  const std::array<std::uint8_t, 4> image{};
  auto read = vorn_elf::read_u32(image, 3);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().relocation_failure(), Failure::OutsideSection);
  EXPECT_EQ(read.error().offset(), 3u);
  EXPECT_EQ(read.error().relocation_type(), std::nullopt);
  EXPECT_EQ(read.error().value(), std::nullopt);

  auto aligned = vorn_elf::align(5, 3);
  ASSERT_FALSE(aligned);
  EXPECT_EQ(aligned.error().relocation_failure(), std::nullopt);
  EXPECT_EQ(aligned.error().offset(), std::nullopt);
  EXPECT_EQ(ElfError::unknown_relocation(12).value(), std::nullopt);
}

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  return bytes;
}

// The table gives the image that single calls in the same order give,
// overlapping entries included: a later field is written over an earlier one.
TEST(RelocationTable, AppliesEntriesInOrderLikeSingleCalls) {
  const std::vector<RelocationEntry> table = {{0, 4, 0x11223344},
                                              {0, 3, 0xABCDE},
                                              {2, 2, 0xBEEF},
                                              {4, 9, kImageBase + 0x4000},
                                              {4, 8, 0x50120},
                                              {8, 5, 0x0102030405060708},
                                              {9, 1, 0xFF},
                                              {12, 0, 99},
                                              {14, 6, kImageBase + 0x100}};
  std::vector<std::uint8_t> expected = pattern(16);
  for (const RelocationEntry& entry : table)
    ASSERT_TRUE(test_support::succeeded(
        vorn_elf::apply_relocation(expected, entry.offset, entry.type, entry.value, kImageBase)));

  std::vector<std::uint8_t> image = pattern(16);
  ASSERT_TRUE(test_support::succeeded(vorn_elf::apply_relocations(image, table, kImageBase)));
  EXPECT_EQ(image, expected);
  EXPECT_TRUE(test_support::succeeded(vorn_elf::apply_relocations(image, {}, kImageBase)));
  EXPECT_EQ(image, expected);
}

// The first entry that fails decides the error, whichever entry it is, and
// the image is as it was, although entries before it would have succeeded.
TEST(RelocationTable, FirstFailingEntryLeavesTheImageUntouched) {
  for (std::size_t failing : {std::size_t{0}, std::size_t{3}, std::size_t{5}}) {
    for (const FailureCase& c : kFailures) {
      SCOPED_TRACE(std::string(c.label) + " at entry " + std::to_string(failing));
      std::vector<RelocationEntry> table(6, RelocationEntry{0, 3, 0xABCDE});
      table[1] = {4, 4, 0xFFFFFFFF};
      table[failing] = {c.offset, c.type, c.value};
      if (failing + 1 < table.size())
        table[failing + 1] = {0, 12, 0};  // a later failure is never reached

      std::vector<std::uint8_t> image = pattern(16);
      auto result = vorn_elf::apply_relocations(image, table, kImageBase);
      ASSERT_TRUE(test_support::fails_with(result, c.message));
      EXPECT_EQ(image, pattern(16));
      EXPECT_EQ(result.error().entry(), failing);
      EXPECT_EQ(result.error().relocation_type(), c.type);
      EXPECT_EQ(result.error().value(), c.shown);
      EXPECT_EQ(result.error().offset(), c.offset);
    }
  }
}

}  // namespace

namespace {

// A table kept inside the image it patches: the first entry rewrites the
// second's offset, after the second passed its tests, to one far past the
// image. The writes are tested again in that case, so the second entry is
// refused rather than written outside the image (ASan watches the bytes
// around it).
TEST(RelocationTable, ATableInsideItsImageNeverWritesOutsideIt) {
  constexpr std::size_t kTableBytes = 2 * sizeof(RelocationEntry);
  std::vector<std::uint8_t> image(kTableBytes + 8, 0);
  auto* table = reinterpret_cast<RelocationEntry*>(image.data());
  new (&table[0]) RelocationEntry{offsetof(RelocationEntry, offset) + sizeof(RelocationEntry), 5, 0x7FFFFFFF};
  new (&table[1]) RelocationEntry{kTableBytes, 4, 0xABCD};
  ASSERT_TRUE(vorn_elf::apply_relocations(image, std::span<const RelocationEntry>(table, 2), kImageBase));
  EXPECT_EQ(table[1].offset, 0x7FFFFFFFu);
  EXPECT_EQ(*vorn_elf::read_u32(image, kTableBytes), 0u);
}

}  // namespace
