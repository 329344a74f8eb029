// What a relocation failure tells a linker through its accessors, and whole
// tables applied all or nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "elf_results.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

// While set, every array asked for without exceptions is refused, as when
// memory runs out.
bool refuse_nothrow_arrays = false;

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (refuse_nothrow_arrays)
    return nullptr;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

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

// A table of `count` entries of every defined type that fits a `size`-byte
// image, each of which succeeds, at offsets that overlap one another.
std::vector<RelocationEntry> good_table(std::size_t count, std::size_t size, std::uint64_t seed) {
  struct Kind {
    std::uint32_t type;
    std::size_t width;
    std::uint64_t span;  // values 0 .. span-1, before scale and base
    unsigned scale;      // values are multiples of 2^scale
    std::uint64_t base;  // added to every value
  };
  static constexpr Kind kKinds[] = {
      {0, 0, 1ULL << 63, 0, 0},       {1, 1, 0x100, 0, 0},      {2, 2, 0x10000, 0, 0},
      {3, 4, 1ULL << 20, 0, 0},       {4, 4, 1ULL << 32, 0, 0}, {5, 8, 1ULL << 63, 1, 0},
      {6, 2, 0x10000, 2, kImageBase}, {7, 4, 1ULL << 18, 2, 0}, {8, 4, 1ULL << 19, 2, 0},
      {9, 4, 0x10000, 2, kImageBase}, {14, 2, 0x10000, 3, 0},   {15, 2, 0x10000, 4, 0},
      {16, 2, 0x10000, 5, 0},         {17, 4, 1ULL << 21, 0, 0}};
  std::mt19937_64 random(seed);
  std::vector<RelocationEntry> table;
  while (table.size() < count) {
    const Kind& kind = kKinds[random() % std::size(kKinds)];
    if (kind.width > size)
      continue;
    const std::uint64_t value = kind.base + ((random() % kind.span) << kind.scale);
    // Type 0 writes nothing, whatever its offset.
    const std::uint64_t offset = kind.width == 0 ? random() : random() % (size - kind.width + 1);
    table.push_back({offset, kind.type, value});
  }
  return table;
}

// Tables long enough to keep their undo log on the heap as well as short
// ones, on images narrower and wider than a doubleword: each gives the image
// that single calls in order give, or, with one entry made to fail, leaves
// the image exactly as it was, however many entries before it overlapped.
TEST(RelocationTable, LongOverlappingTablesAreAllOrNothing) {
  struct Shape {
    std::size_t entries;
    std::size_t image_size;
  };
  const Shape shapes[] = {{7, 3}, {300, 3}, {256, 64}, {257, 64}, {5000, 64}, {5000, 4096}};
  const RelocationEntry failures[] = {{0, 12, 7}, {0, 8, 2}, {1ULL << 40, 4, 0}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.entries) + " entries on " + std::to_string(shape.image_size) +
                 " bytes");
    const std::vector<RelocationEntry> table = good_table(shape.entries, shape.image_size, shape.entries);
    std::vector<std::uint8_t> expected = pattern(shape.image_size);
    for (const RelocationEntry& entry : table)
      ASSERT_TRUE(test_support::succeeded(
          vorn_elf::apply_relocation(expected, entry.offset, entry.type, entry.value, kImageBase)));
    std::vector<std::uint8_t> image = pattern(shape.image_size);
    ASSERT_TRUE(test_support::succeeded(vorn_elf::apply_relocations(image, table, kImageBase)));
    EXPECT_EQ(image, expected);

    for (std::size_t failing : {std::size_t{0}, shape.entries / 2, shape.entries - 1}) {
      for (const RelocationEntry& failure : failures) {
        SCOPED_TRACE("type " + std::to_string(failure.type) + " failing at entry " + std::to_string(failing));
        std::vector<RelocationEntry> broken = table;
        broken[failing] = failure;
        std::vector<std::uint8_t> scratch(shape.image_size);
        const auto alone =
            vorn_elf::apply_relocation(scratch, failure.offset, failure.type, failure.value, kImageBase);
        ASSERT_FALSE(alone);

        image = pattern(shape.image_size);
        const auto result = vorn_elf::apply_relocations(image, broken, kImageBase);
        ASSERT_TRUE(test_support::fails_with(result, alone.error().message()));
        EXPECT_EQ(result.error().entry(), failing);
        EXPECT_EQ(image, pattern(shape.image_size));
      }
    }
  }
}

// With no memory for its undo log, a long table is tested whole before its
// first write, and is still all or nothing.
TEST(RelocationTable, LongTableWithoutMemoryForItsLogIsAllOrNothing) {
  const std::vector<RelocationEntry> table = good_table(1000, 64, 1000);
  std::vector<std::uint8_t> expected = pattern(64);
  for (const RelocationEntry& entry : table)
    ASSERT_TRUE(test_support::succeeded(
        vorn_elf::apply_relocation(expected, entry.offset, entry.type, entry.value, kImageBase)));
  std::vector<RelocationEntry> broken = table;
  broken[999] = {0, 12, 7};

  refuse_nothrow_arrays = true;
  std::vector<std::uint8_t> image = pattern(64);
  const auto applied = vorn_elf::apply_relocations(image, table, kImageBase);
  const std::vector<std::uint8_t> after_success = image;
  image = pattern(64);
  const auto refused = vorn_elf::apply_relocations(image, broken, kImageBase);
  refuse_nothrow_arrays = false;

  EXPECT_TRUE(test_support::succeeded(applied));
  EXPECT_EQ(after_success, expected);
  ASSERT_TRUE(test_support::fails_with(refused, "unknown Ostrel relocation 12"));
  EXPECT_EQ(refused.error().entry(), 999u);
  EXPECT_EQ(image, pattern(64));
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
