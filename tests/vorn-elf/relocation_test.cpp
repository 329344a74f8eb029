// Patching relocations into section images: worked examples, field edges,
// bounds, and a randomised check that failures touch nothing and successes
// touch only the field.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "elf_results.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using test_support::fails_with;
using test_support::succeeded;

using Bytes = std::vector<std::uint8_t>;

// Adding a field width to this offset wraps round: plus 4 it becomes 3, which a bounds test
// written as offset + width <= size would accept.
constexpr std::size_t kLargestOffset = std::numeric_limits<std::size_t>::max();
// A multiple of four, so adding a multiple of four to it gives a value that passes the scale test
// of types 6 and 9.
constexpr std::uint32_t kBase = 0x4C000;

// Low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
Bytes word_bytes(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// A failed read is recorded as a test failure and gives 0, so the caller can go on to its own
// comparison without dereferencing an empty result.
std::uint32_t word_at(const Bytes& image, std::size_t offset = 0) {
  auto word = vorn_elf::read_u32(image, offset);
  EXPECT_TRUE(word.has_value());
  return word.value_or(0);
}

// One call on a copy of `before`: either the bytes after it, or its message;
// a failed call must leave the bytes as they were.
struct Example {
  std::uint32_t relocation;
  Bytes before;
  std::uint64_t value;
  std::uint32_t image_base;
  std::size_t offset;
  Bytes after;        // when the call succeeds
  // Null selects the success branch of PatchesOrRefuses. When it is set, `after` is not looked at
  // and the image is compared with `before` instead.
  const char* error;  // when it fails
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Example.
// Without it a failing parameter would be printed as a dump of the struct's raw bytes.
void PrintTo(const Example& e, std::ostream* out) {
  *out << "type " << e.relocation << " value 0x" << std::hex << e.value << " base 0x" << e.image_base
       << std::dec << " offset " << e.offset;
}

class Relocation : public ::testing::TestWithParam<Example> {};

// The parameter is const and the call patches in place, so the work is done on a copy. That leaves
// `e.before` intact for the comparison after a refusal.
TEST_P(Relocation, PatchesOrRefuses) {
  const Example& e = GetParam();
  Bytes image = e.before;
  auto result = vorn_elf::apply_relocation(image, e.offset, e.relocation, e.value, e.image_base);
  if (e.error != nullptr) {
    EXPECT_TRUE(fails_with(result, e.error));
    EXPECT_EQ(image, e.before);
  } else {
    EXPECT_TRUE(succeeded(result));
    EXPECT_EQ(image, e.after);
  }
}

// Stands in the examples that must be refused, where the contents do not affect the message. It is
// four bytes long, so offset 4 is the first one past its end.
const Bytes kAny = word_bytes(0x12345678);

// Type 8 stores 0x50120 >> 2 = 0x14048 in the low 19 bits, turning 0xFFF80000 into 0xFFF94048.
// Type 9 takes the distance 0x50000 - 0x4C000 = 0x4000, divides it by four to get 0x1000, and puts
// the top digit in bits 16 to 19, so 0xFFF0F000 becomes 0xFFF1F000. The refused type 6 value shows
// its distance from the base, 0x2, while the type 9 value below the base is shown as passed in.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Relocation,
    ::testing::Values(
        Example{3, word_bytes(0xFFF00000), 0xABCDE, kBase, 0, word_bytes(0xFFFABCDE), nullptr},
        Example{8, word_bytes(0xFFF80000), 0x50120, kBase, 0, word_bytes(0xFFF94048), nullptr},
        Example{9, word_bytes(0xFFF0F000), 0x50000, kBase, 0, word_bytes(0xFFF1F000), nullptr},
        Example{6, Bytes{0, 0}, 0x4C100, kBase, 0, Bytes{0x40, 0x00}, nullptr},
        Example{6, kAny, 0x4C002, kBase, 0, {}, "unrepresentable relocation type 6 value 0x2"},
        Example{9, kAny, 0x4B000, kBase, 0, {}, "unrepresentable relocation type 9 value 0x4b000"},
        Example{14, kAny, 0x80000, kBase, 0, {}, "unrepresentable relocation type 14 value 0x10000"},
        Example{7, kAny, 3, kBase, 0, {}, "unrepresentable relocation type 7 value 0x3"},
        Example{12, kAny, 0, kBase, 0, {}, "unknown Ostrel relocation 12"}));

// Fields are stored low byte first and may end exactly at the image's last byte: type 2 fits at
// offset 2 of four bytes and is refused at offset 3. For the scaled types, 0x7FFF8 >> 3 is 0xFFFF,
// the largest halfword, and 0x200000 >> 5 is 0x10000, one too many.
INSTANTIATE_TEST_SUITE_P(
    DataFields, Relocation,
    ::testing::Values(
        Example{1, Bytes{1, 2, 3, 4}, 0xFF, 0, 3, Bytes{1, 2, 3, 0xFF}, nullptr},
        Example{1, Bytes{1, 2, 3, 4}, 0x100, 0, 0, {}, "unrepresentable relocation type 1 value 0x100"},
        Example{2, Bytes{1, 2, 3, 4}, 0xFFFF, 0, 2, Bytes{1, 2, 0xFF, 0xFF}, nullptr},
        Example{2, Bytes{1, 2, 3, 4}, 0x10000, 0, 0, {}, "unrepresentable relocation type 2 value 0x10000"},
        Example{2, Bytes{1, 2, 3, 4}, 0, 0, 3, {}, "relocation outside section"},
        Example{4, Bytes{1, 2, 3, 4}, 0xFFFFFFFF, 0, 0, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
        Example{4, Bytes{1, 2, 3, 4, 5}, 0x0A0B0C0D, 0, 1, Bytes{1, 0x0D, 0x0C, 0x0B, 0x0A}, nullptr},
        Example{4,
                Bytes{1, 2, 3, 4},
                0x100000000,
                0,
                0,
                {},
                "unrepresentable relocation type 4 value 0x100000000"},
        Example{5, Bytes(8), 0x0102030405060708, 0, 0, Bytes{8, 7, 6, 5, 4, 3, 2, 1}, nullptr},
        Example{5, Bytes(8), std::numeric_limits<std::uint64_t>::max(), 0, 0, Bytes(8, 0xFF), nullptr},
        Example{5, Bytes(4), 0, 0, 0, {}, "relocation outside section"},
        // Scaled halfwords: the largest value of each stores FF FF; a misaligned
        // value is shown as passed in, an oversized one as the quotient.
        Example{14, Bytes{0, 0}, 0x7FFF8, 0, 0, Bytes{0xFF, 0xFF}, nullptr},
        Example{15, Bytes{0, 0}, 0xFFFF0, 0, 0, Bytes{0xFF, 0xFF}, nullptr},
        Example{16, Bytes{0, 0}, 0x1FFFE0, 0, 0, Bytes{0xFF, 0xFF}, nullptr},
        Example{14, Bytes{0, 0}, 0x7FFF4, 0, 0, {}, "unrepresentable relocation type 14 value 0x7fff4"},
        Example{15, Bytes{0, 0}, 0x100000, 0, 0, {}, "unrepresentable relocation type 15 value 0x10000"},
        Example{16, Bytes{0, 0}, 0x10, 0, 0, {}, "unrepresentable relocation type 16 value 0x10"},
        Example{16, Bytes{0, 0}, 0x200000, 0, 0, {}, "unrepresentable relocation type 16 value 0x10000"}));

// The farthest reach is 0x3FFFC, since 0x3FFFC >> 2 is 0xFFFF; four bytes more give 0x10000 and
// are refused. Type 9 splits 0xFFFF into 0x000F0FFF. With the unaligned base, 0x8BFFC - 0x4C001 is
// 0x3FFFB, which shifts down to 0xFFFE and is stored as 0x000F0FFE.
INSTANTIATE_TEST_SUITE_P(
    ImageRelative, Relocation,
    ::testing::Values(
        Example{6, Bytes{1, 2}, kBase, kBase, 0, Bytes{0, 0}, nullptr},
        Example{6, Bytes{1, 2}, kBase + 0x3FFFC, kBase, 0, Bytes{0xFF, 0xFF}, nullptr},
        Example{
            6, Bytes{1, 2}, kBase + 0x40000, kBase, 0, {}, "unrepresentable relocation type 6 value 0x10000"},
        Example{6, Bytes{1, 2}, kBase - 4, kBase, 0, {}, "unrepresentable relocation type 6 value 0x4bffc"},
        Example{9, word_bytes(0), kBase + 0x3FFFC, kBase, 0, word_bytes(0x000F0FFF), nullptr},
        Example{9, word_bytes(0xFFFFFFFF), kBase, kBase, 0, word_bytes(0xFFF0F000), nullptr},
        // The alignment test is on the value, and the difference's low bits drop.
        Example{9, word_bytes(0), 0x8BFFC, 0x4C001, 0, word_bytes(0x000F0FFE), nullptr},
        Example{9,
                word_bytes(0),
                kBase + 0x40000,
                kBase,
                0,
                {},
                "unrepresentable relocation type 9 value 0x10000"},
        Example{9, word_bytes(0), kBase + 2, kBase, 0, {}, "unrepresentable relocation type 9 value 0x4c002"},
        // Absolute instruction fields ignore the image base entirely.
        Example{3, word_bytes(0xFFF00000), 0xABCDE, 0, 0, word_bytes(0xFFFABCDE), nullptr},
        Example{3, word_bytes(0xFFF00000), 0xABCDE, 0xFFFFFFFF, 0, word_bytes(0xFFFABCDE), nullptr}));

// The type is reported even when the offset is far outside or the image is empty, so it is tested
// before the bounds. The last number is the largest 32-bit type and must be printed as unsigned.
INSTANTIATE_TEST_SUITE_P(
    UnknownTypes, Relocation,
    ::testing::Values(Example{10, kAny, 0, 0, 0, {}, "unknown Ostrel relocation 10"},
                      Example{11, kAny, 4, kBase, 0, {}, "unknown Ostrel relocation 11"},
                      Example{13, kAny, 0, 0, kLargestOffset, {}, "unknown Ostrel relocation 13"},
                      Example{18, Bytes{}, 0, 0, 0, {}, "unknown Ostrel relocation 18"},
                      Example{4294967295, kAny, ~0ULL, ~0U, 0, {}, "unknown Ostrel relocation 4294967295"}));

// A rejected value is reported as such even when the offset is outside too.
INSTANTIATE_TEST_SUITE_P(
    ValueTestsComeFirst, Relocation,
    ::testing::Values(
        Example{7, kAny, 3, 0, 4, {}, "unrepresentable relocation type 7 value 0x3"},
        Example{3, kAny, 0x100000, 0, kLargestOffset, {}, "unrepresentable relocation type 3 value 0x100000"},
        Example{2, kAny, 0x10000, 0, 4, {}, "unrepresentable relocation type 2 value 0x10000"},
        Example{9, kAny, 4, 8, 4, {}, "unrepresentable relocation type 9 value 0x4"},
        Example{1, kAny, 0, 0, 4, {}, "unrepresentable relocation type 1 value 0x0"}));

// A value that fails more than one test shows the value of the first, in
// the documented order: the scale before the range, and for type 9 the
// scale and the base before the distance.
INSTANTIATE_TEST_SUITE_P(
    FirstFailingTestDecides, Relocation,
    ::testing::Values(
        Example{7, kAny, 0x100001, 0, 0, {}, "unrepresentable relocation type 7 value 0x100001"},
        Example{8, kAny, 0x200002, 0, 0, {}, "unrepresentable relocation type 8 value 0x200002"},
        Example{14, kAny, 0x80004, 0, 0, {}, "unrepresentable relocation type 14 value 0x80004"},
        Example{15, kAny, 0x100008, 0, 0, {}, "unrepresentable relocation type 15 value 0x100008"},
        Example{16, kAny, 0x200010, 0, 0, {}, "unrepresentable relocation type 16 value 0x200010"},
        Example{6, kAny, kBase + 0x40001, kBase, 0, {}, "unrepresentable relocation type 6 value 0x40001"},
        Example{6, kAny, 1, 0xFFFFFFFF, 0, {}, "unrepresentable relocation type 6 value 0x1"},
        Example{9, kAny, kBase - 2, kBase, 0, {}, "unrepresentable relocation type 9 value 0x4bffe"},
        Example{9, kAny, 0, 0xFFFFFFFF, 0, {}, "unrepresentable relocation type 9 value 0x0"},
        // With an unaligned base the distance's dropped bits do not count
        // against the range: 0x3FFFF is the farthest, 0x40003 too far.
        Example{9, word_bytes(0), 0x8C000, 0x4C001, 0, word_bytes(0x000F0FFF), nullptr},
        Example{9, kAny, 0x8C004, 0x4C001, 0, {}, "unrepresentable relocation type 9 value 0x10000"}));

// The field fills the lowest `bits` bits of a 32-bit word and holds the value shifted right by
// `shift`, so a value must be a multiple of 2^shift.
struct InstructionField {
  std::uint32_t relocation;
  unsigned bits;
  unsigned shift;
};

// Each field here is one run of bits starting at bit 0, which is what lets the tests build its
// mask as (1 << bits) - 1. Type 9 keeps its field in two pieces and would not fit that formula.
constexpr InstructionField kInstructionFields[] = {{7, 18, 2}, {8, 19, 2}, {3, 20, 0}, {17, 21, 0}};
// The word of zeros shows bits wrongly set outside the field, the word of ones shows bits wrongly
// cleared, and the mixed word shows both.
constexpr std::uint32_t kStartingWords[] = {0, 0xFFFFFFFF, 0xA55A963C};

TEST(InstructionFields, ReplaceOnlyTheFieldBitsAcrossTheirRange) {
  for (const InstructionField& f : kInstructionFields) {
    const std::uint32_t mask = (1U << f.bits) - 1;
    for (std::uint32_t start : kStartingWords) {
      // Zero and the full mask are the ends of the range, and mask >> 1 leaves just the field's
      // top bit clear.
      for (std::uint32_t field : {0U, 1U, mask >> 1, mask}) {
        SCOPED_TRACE(testing::Message()
                     << "type " << f.relocation << " word 0x" << std::hex << start << " field 0x" << field);
        Bytes image = word_bytes(start);
        ASSERT_TRUE(succeeded(
            vorn_elf::apply_relocation(image, 0, f.relocation, std::uint64_t{field} << f.shift, 0)));
        // For type 7 the mask is 0x3FFFF, so starting from 0xFFFFFFFF a field of 1 must leave
        // 0xFFFC0001.
        EXPECT_EQ(word_at(image), (start & ~mask) | field);
      }
    }
  }
}

TEST(InstructionFields, RefuseValuesPastTheFieldOrOffTheScale) {
  for (const InstructionField& f : kInstructionFields) {
    // The smallest multiple of the scale that the field cannot hold. For type 7 it is 2^18 << 2 =
    // 0x100000, which the message shows after scaling as 0x40000.
    const std::uint64_t too_large = (std::uint64_t{1} << f.bits) << f.shift;
    for (std::uint32_t start : kStartingWords) {
      SCOPED_TRACE(testing::Message() << "type " << f.relocation << " word 0x" << std::hex << start);
      Bytes image = word_bytes(start);
      // The message shows the scaled value, which is mask + 1.
      char hex[24];
      // std::to_chars writes no terminating null, so the string is built from the range that ends
      // at the returned pointer.
      const std::string message =
          "unrepresentable relocation type " + std::to_string(f.relocation) + " value 0x" +
          std::string(hex, std::to_chars(hex, hex + sizeof hex, std::uint64_t{1} << f.bits, 16).ptr);
      EXPECT_TRUE(fails_with(vorn_elf::apply_relocation(image, 0, f.relocation, too_large, 0), message));
      // 3 is not a multiple of four, so the types with a shift of 2 must refuse it, and they show
      // it unscaled. The unshifted types would accept it.
      if (f.shift != 0) {
        EXPECT_TRUE(
            fails_with(vorn_elf::apply_relocation(image, 0, f.relocation, 3, 0),
                       "unrepresentable relocation type " + std::to_string(f.relocation) + " value 0x3"));
      }
      EXPECT_EQ(word_at(image), start);
    }
  }
}

TEST(Bounds, FieldsOutsideTheImageFailAndTouchNothing) {
  const Bytes untouched(4, 0xA5);
  // Value 0 with base 0 passes the scale and range tests of these types, so the offset alone
  // causes the refusal. Type 1 reports that with its value message, the others with the section
  // message.
  for (std::uint32_t relocation : {1U, 2U, 4U, 5U, 7U, 8U, 3U, 17U, 9U}) {
    for (std::size_t offset : {std::size_t{4}, kLargestOffset}) {
      SCOPED_TRACE(testing::Message() << "type " << relocation << " offset " << offset);
      Bytes image = untouched;
      auto result = vorn_elf::apply_relocation(image, offset, relocation, 0, 0);
      EXPECT_TRUE(fails_with(result, relocation == 1 ? "unrepresentable relocation type 1 value 0x0"
                                                     : "relocation outside section"));
      EXPECT_EQ(image, untouched);
    }
  }
}

// Type 0 writes nothing, so neither an offset past the image nor an unaligned or huge value may
// make it fail.
TEST(Bounds, TypeZeroSucceedsAnywhereAndChangesNothing) {
  const Bytes untouched(4, 0xA5);
  for (std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{1} << 40, kLargestOffset}) {
    for (std::uint64_t value : {std::uint64_t{0}, std::uint64_t{3}, ~std::uint64_t{0}}) {
      Bytes image = untouched;
      EXPECT_TRUE(succeeded(vorn_elf::apply_relocation(image, offset, 0, value, 0x4C000)));
      EXPECT_EQ(image, untouched);
    }
  }
}

// --- Randomised properties -------------------------------------------------

// Where each defined type keeps its field: bytes at the offset, and which bits
// of their little-endian value belong to the field.
struct FieldShape {
  std::size_t width;
  // Bits of the loaded bytes that lie outside this mask must come through a successful call
  // unchanged.
  std::uint64_t mask;
};

FieldShape shape_of(std::uint32_t relocation) {
  switch (relocation) {
    case 1:
      return {1, 0xFF};
    case 2:
    case 6:
    case 14:
    case 15:
    case 16:
      return {2, 0xFFFF};
    case 3:
      return {4, 0xFFFFF};
    case 4:
      return {4, 0xFFFFFFFF};
    case 5:
      return {8, ~std::uint64_t{0}};
    case 7:
      return {4, 0x3FFFF};
    case 8:
      return {4, 0x7FFFF};
    case 9:
      // Two pieces, bits 0 to 11 and bits 16 to 19; bits 12 to 15 between them belong to the
      // instruction and must be kept.
      return {4, 0x000F0FFF};
    case 17:
      return {4, 0x1FFFFF};
    // Width 0 covers type 0, which writes nothing, as well as undefined types. A caller that must
    // tell them apart has to look at the type number too.
    default:
      return {0, 0};
  }
}

// How many low bits a type's value drops: it must be a multiple of 2^scale.
unsigned scale_of(std::uint32_t relocation) {
  switch (relocation) {
    case 6:
    case 7:
    case 8:
    case 9:
      return 2;
    case 14:
      return 3;
    case 15:
      return 4;
    case 16:
      return 5;
    default:
      return 0;
  }
}

// The field's content read back as the quantity it encodes.
std::uint64_t decode_field(std::uint32_t relocation, std::uint64_t bits) {
  // Moves bits 16 to 19 down to sit above the low twelve, so 0x000F0FFE reads back as 0xFFFE.
  if (relocation == 9)
    return ((bits >> 4) & 0xF000) | (bits & 0x0FFF);
  return bits & shape_of(relocation).mask;
}

// The quantity a successful call must have encoded.
std::uint64_t expected_field(std::uint32_t relocation, std::uint64_t value, std::uint32_t image_base) {
  // Meant for calls that succeeded, where the value is not below the base. Were such a value
  // accepted, the unsigned subtraction would wrap to a huge number that no 16-bit field can match.
  if (relocation == 6 || relocation == 9)
    value -= image_base;
  // The result is left unmasked on purpose of comparison: a value too wide for its field then
  // differs from what decode_field reads back.
  return value >> scale_of(relocation);
}

// The caller must make sure that offset + width stays within the image, as nothing here checks it.
// Each byte is widened to 64 bits before its shift because shifting a promoted int by 32 or more
// is undefined.
std::uint64_t load_le(const Bytes& image, std::size_t offset, std::size_t width) {
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < width; ++i)
    result |= std::uint64_t{image[offset + i]} << (8 * i);
  return result;
}

// Lower-case hexadecimal without leading zeros: what a message may show.
bool is_plain_hex(std::string_view digits) {
  // A lone "0" is allowed but "00" is not, and sixteen digits are the most a 64-bit value needs.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0') || digits.size() > 16)
    return false;
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

::testing::AssertionResult has_allowed_form(std::string_view message, std::uint32_t relocation) {
  // This checks the form alone: each of the three messages is accepted for whatever type was
  // passed, as long as a number it shows is that type. The worked examples pin down which message
  // belongs to which input.
  const std::string number = std::to_string(relocation);
  if (message == "relocation outside section")
    return ::testing::AssertionSuccess();
  if (message == "unknown Ostrel relocation " + number)
    return ::testing::AssertionSuccess();
  const std::string prefix = "unrepresentable relocation type " + number + " value 0x";
  if (message.starts_with(prefix) && is_plain_hex(message.substr(prefix.size()))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "unexpected message: " << message;
}

// Mostly values the field can hold, with its edges and the values just past
// them, sometimes knocked off the scale; now and then anything at all.
std::uint64_t pick_value(std::mt19937_64& random, std::uint32_t relocation, std::uint32_t image_base) {
  // The mask of type 9 has a gap, so its largest quantity is given as 0xFFFF, the two pieces
  // joined. Type 0 and undefined types have mask 0, which makes their largest quantity 0.
  const std::uint64_t largest = relocation == 9 ? 0xFFFF : shape_of(relocation).mask;
  std::uint64_t quantity = 0;
  switch (random() % 8) {
    case 0:
      return random();
    case 1:
      // One to four past the largest, such as 0x100 to 0x103 for type 1. For type 5 the sum wraps,
      // giving 0 to 3, which fit.
      quantity = largest + 1 + random() % 4;
      break;
    case 2:
      quantity = largest;
      break;
    default:
      quantity = random() & largest;
  }
  // Scaling makes the quantity a legal multiple: for type 14, 0xFFFF becomes 0x7FFF8. The base is
  // added afterwards because types 6 and 9 encode a distance from it.
  std::uint64_t value = quantity << scale_of(relocation);
  if (relocation == 6 || relocation == 9)
    value += image_base;
  // Adding 0 to 31 can produce every remainder of the largest scale, 2^5 for type 16.
  if (random() % 8 == 0)
    value += random() % 32;
  return value;
}

TEST(RandomisedRelocations, FailuresTouchNothingAndSuccessesOnlyTheField) {
  // A fixed seed gives the same rounds on each run, so a round number in a failure message can be
  // reproduced.
  std::mt19937_64 random(0x5EED'0F'0B'1EC7ULL);
  int successes = 0;
  int failures = 0;
  for (int round = 0; round < 300000; ++round) {
    // Mostly images that can hold any field, with offsets around their end.
    Bytes image(random() % 8 == 0 ? random() % 4 : 4 + random() % 9);
    for (auto& byte : image) {
      byte = static_cast<std::uint8_t>(random());
    }
    // Types 0 to 18 take in the defined ones, the gap from 10 to 13 and the first number past the
    // end; one round in sixteen draws from all 32-bit numbers.
    const std::uint32_t relocation =
        random() % 16 == 0 ? static_cast<std::uint32_t>(random()) : static_cast<std::uint32_t>(random() % 19);
    const std::uint32_t image_base = random() % 2 == 0 ? static_cast<std::uint32_t>(random() & ~3ULL)
                                                       : static_cast<std::uint32_t>(random());
    const std::uint64_t value = pick_value(random, relocation, image_base);
    // Reaches one past the image's size, and adding 2 keeps the divisor above zero when the image
    // is empty.
    std::size_t offset = random() % (image.size() + 2);
    if (random() % 32 == 0) {
      offset = kLargestOffset - random() % 8;
    }

    const Bytes before = image;
    auto result = vorn_elf::apply_relocation(image, offset, relocation, value, image_base);
    // Described only when an assertion fails: building it every round would
    // cost more than the call under test.
    auto call = [&] {
      return testing::Message() << "round " << round << " type " << relocation << " value 0x" << std::hex
                                << value << " base 0x" << image_base << std::dec << " offset " << offset
                                << " size " << before.size();
    };
    if (!result) {
      ++failures;
      ASSERT_EQ(result.error().kind(), vorn_elf::ElfError::Kind::Link) << call();
      ASSERT_TRUE(has_allowed_form(result.error().message(), relocation)) << call();
      ASSERT_EQ(image, before) << call();
      continue;
    }
    ++successes;
    const FieldShape shape = shape_of(relocation);
    // Width 0 with a type other than 0 means shape_of does not know the type, and such a call
    // should have been refused.
    ASSERT_TRUE(relocation == 0 || shape.width != 0) << "an undefined type succeeded: " << call();
    for (std::size_t i = 0; i < image.size(); ++i) {
      // Testing i < offset first keeps i - offset from wrapping, and subtracting avoids an offset
      // + width that could overflow. With offset 2 and width 4 in eight bytes, bytes 0, 1, 6 and 7
      // must be unchanged.
      if (shape.width == 0 || i < offset || i - offset >= shape.width) {
        ASSERT_EQ(image[i], before[i]) << "byte " << i << " outside the field changed: " << call();
      }
    }
    // Type 0 has no field to read back: decode_field would give 0 while expected_field gives the
    // value itself, so the comparison below would fail.
    if (shape.width == 0) {
      continue;
    }
    const std::uint64_t old_bits = load_le(before, offset, shape.width);
    const std::uint64_t new_bits = load_le(image, offset, shape.width);
    // The byte loop skipped the field's own bytes, so this covers the bits that share them, such
    // as the top twelve of a type 3 word.
    ASSERT_EQ(new_bits & ~shape.mask, old_bits & ~shape.mask) << call();
    ASSERT_EQ(decode_field(relocation, new_bits), expected_field(relocation, value, image_base)) << call();
  }
  // Both outcomes must be well represented for the properties to say much.
  EXPECT_GT(successes, 60000);
  // Each count must pass a fifth of the 300000 rounds. A function that refused everything would
  // satisfy the failure checks and be caught just by the count of successes.
  EXPECT_GT(failures, 60000);
}

}  // namespace
