// Fuzzes apply_relocation against a reference model of the relocation
// encodings written here from the field layouts, independent of the library:
// every call must fail exactly when the model fails, with the model's message
// and an untouched image, or succeed with exactly the model's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_fuzz::require;
using Bytes = std::vector<std::uint8_t>;

// How a field sits in the image: not at all, as one byte, as whole little-endian bytes, in the low
// bits of a 32-bit word, or in two parts of such a word.
enum class Layout { Nothing, Byte, Little, InstructionLow, Split };

// The model's description of one type. bits counts what remains after the shift: type 7, with 18
// bits and shift 2, reaches 0x3FFFF << 2, or 0xFFFFC.
struct Field {
  Layout layout;
  std::size_t width;   // bytes the field occupies in the image
  unsigned bits;       // instruction fields: how many low bits of the word
  unsigned shift;      // low bits of the value that must be zero and are dropped
  bool base_relative;  // encodes the distance from image_base
};

// Numbers 10 to 13 and those from 18 up have no field, and the caller then expects the
// unknown-type error.
std::optional<Field> field_of(std::uint32_t type) {
  switch (type) {
    case 0:
      return Field{Layout::Nothing, 0, 0, 0, false};
    case 1:
      return Field{Layout::Byte, 1, 8, 0, false};
    case 2:
      return Field{Layout::Little, 2, 16, 0, false};
    case 3:
      return Field{Layout::InstructionLow, 4, 20, 0, false};
    case 4:
      return Field{Layout::Little, 4, 32, 0, false};
    case 5:
      return Field{Layout::Little, 8, 64, 0, false};
    case 6:
      return Field{Layout::Little, 2, 16, 2, true};
    case 7:
      return Field{Layout::InstructionLow, 4, 18, 2, false};
    case 8:
      return Field{Layout::InstructionLow, 4, 19, 2, false};
    case 9:
      return Field{Layout::Split, 4, 16, 2, true};
    case 14:
      return Field{Layout::Little, 2, 16, 3, false};
    case 15:
      return Field{Layout::Little, 2, 16, 4, false};
    case 16:
      return Field{Layout::Little, 2, 16, 5, false};
    case 17:
      return Field{Layout::InstructionLow, 4, 21, 0, false};
    default:
      return std::nullopt;
  }
}

std::string hex(std::uint64_t value) {
  // Room enough: "0x", at most 16 digits and the terminator take 19 bytes.
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

std::string unrepresentable(std::uint32_t type, std::uint64_t shown) {
  return "unrepresentable relocation type " + std::to_string(type) + " value " + hex(shown);
}

// Starts at the highest byte, so 78 56 34 12 loads as 0x12345678. It has no bounds test; callers
// check the range first.
std::uint64_t load_le(const Bytes& image, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = (value << 8) | image[offset + i];
  return value;
}

void store_le(Bytes& image, std::size_t offset, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i)
    image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t low_mask(unsigned bits) {
  // Shifting a 64-bit number by 64 is undefined, so the full mask is a case of its own.
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// When error is set, image equals the input bytes and stored has no use.
struct Outcome {
  std::optional<std::string> error;
  Bytes image;
  std::uint64_t stored = 0;  // the working value placed in the field
};

// The order of the tests matters as much as the tests: when several conditions fail, the first one
// decides the message, and the fuzzer compares messages exactly.
Outcome model(const Field& field, std::uint32_t type, const Bytes& before, std::size_t offset,
              std::uint64_t value, std::uint32_t image_base) {
  Outcome outcome{std::nullopt, before, 0};
  auto fail = [&](std::string message) {
    outcome.error = std::move(message);
    outcome.image = before;
    return outcome;
  };
  // Comes before the bounds tests, so type 0 succeeds at an offset far outside the image.
  if (field.layout == Layout::Nothing)
    return outcome;

  if (field.layout == Layout::Byte) {
    // The byte field folds its bounds test into the rejection.
    if (value > 0xFF || offset >= before.size())
      return fail(unrepresentable(type, value));
    outcome.image[offset] = static_cast<std::uint8_t>(value);
    outcome.stored = value;
    return outcome;
  }

  const std::uint64_t scale_mask = low_mask(field.shift);
  std::uint64_t working = value;
  if (field.base_relative) {
    // Type 9 tests the value itself, type 6 the difference. With base 2 and value 4, type 9 passes
    // and stores 0, but type 6 fails on the difference 2.
    if (type == 9 && (value & scale_mask) != 0)
      return fail(unrepresentable(type, value));
    // Must come before the subtraction, which would wrap for a value below the base.
    if (value < image_base)
      return fail(unrepresentable(type, value));
    working = value - image_base;
    // Type 9 drops the difference's low bits; type 6 insists they are zero.
    if (type == 6 && (working & scale_mask) != 0)
      return fail(unrepresentable(type, working));
  } else if ((value & scale_mask) != 0) {
    return fail(unrepresentable(type, value));
  }
  working >>= field.shift;
  // The message shows the shifted value: type 6 with base 0 and value 0x40000 reports 0x10000.
  if (working > low_mask(field.bits))
    return fail(unrepresentable(type, working));

  // Written as a subtraction because offset + width could wrap for offsets near the largest size.
  if (offset > before.size() || before.size() - offset < field.width)
    return fail("relocation outside section");

  outcome.stored = working;
  switch (field.layout) {
    case Layout::Little:
      store_le(outcome.image, offset, field.width, working);
      break;
    case Layout::InstructionLow: {
      const std::uint64_t mask = low_mask(field.bits);
      // Keeps the word's other bits: with 20 bits, 0xA5A5A5A5 and working 0x12345 give 0xA5A12345.
      store_le(outcome.image, offset, 4, (load_le(before, offset, 4) & ~mask) | working);
      break;
    }
    case Layout::Split: {
      // Moves the top four bits up past bits 12 to 15 of the word, which the mask below preserves:
      // 0xABCD becomes 0xA0BCD.
      const std::uint64_t encoded = ((working & 0xF000) << 4) | (working & 0x0FFF);
      store_le(outcome.image, offset, 4, (load_le(before, offset, 4) & 0xFFF0F000) | encoded);
      break;
    }
    // Both returned earlier; they are listed so that the switch covers the whole enum.
    case Layout::Nothing:
    case Layout::Byte:
      break;
  }
  return outcome;
}

// Reads the field back out of an image the way a loader would decode it.
std::uint64_t read_back(const Field& field, const Bytes& image, std::size_t offset) {
  switch (field.layout) {
    case Layout::Byte:
      return image[offset];
    case Layout::Little:
      return load_le(image, offset, field.width);
    case Layout::InstructionLow:
      return load_le(image, offset, 4) & low_mask(field.bits);
    case Layout::Split: {
      const std::uint64_t word = load_le(image, offset, 4);
      // Undoes the split: 0xA0BCD gives 0xA000 and 0xBCD, or 0xABCD again.
      return ((word >> 4) & 0xF000) | (word & 0x0FFF);
    }
    case Layout::Nothing:
      break;
  }
  return 0;
}

// Checks the opening words alone for the last two forms; the comparison with the model covers the
// full text.
bool has_message_form(std::string_view message) {
  return message == "relocation outside section" || message.starts_with("unrepresentable relocation type ") ||
         message.starts_with("unknown Ostrel relocation ");
}

void report(std::uint32_t type, std::size_t offset, std::uint64_t value, std::uint32_t base,
            const Bytes& image) {
  std::fprintf(stderr, "type %" PRIu32 " offset %zu value 0x%" PRIx64 " image_base 0x%" PRIx32 " image [",
               type, offset, value, base);
  for (std::uint8_t byte : image)
    std::fprintf(stderr, " %02x", byte);
  std::fprintf(stderr, " ]\n");
}

std::uint32_t pick_type(FuzzedDataProvider& input) {
  // Mostly the interesting numbers, sometimes anything at all.
  const auto selector = input.ConsumeIntegral<std::uint8_t>();
  // Covers 0 to 19, which takes in the known types and the gaps between and just after them.
  if (selector < 224)
    return selector % 20;
  if (selector < 240)
    return std::numeric_limits<std::uint32_t>::max() - (selector - 224);
  return input.ConsumeIntegral<std::uint32_t>();
}

// Adding 10 reaches a little past the end and keeps the modulus above zero for an empty image.
// With 16 bytes the offsets run from 0 to 25.
std::size_t pick_offset(FuzzedDataProvider& input, std::size_t image_size) {
  const auto selector = input.ConsumeIntegral<std::uint8_t>();
  if (selector < 200)
    return selector % (image_size + 10);
  // The 32 largest offsets, where a careless offset + width would wrap to a small number.
  if (selector < 232)
    return std::numeric_limits<std::size_t>::max() - (selector - 200);
  return input.ConsumeIntegral<std::size_t>();
}

std::uint64_t pick_value(FuzzedDataProvider& input, std::uint32_t image_base) {
  const auto selector = input.ConsumeIntegral<std::uint8_t>();
  const auto raw = input.ConsumeIntegral<std::uint64_t>();
  switch (selector % 4) {
    case 0:  // near the image base, where the relative types succeed
      // Relative fields hold 16 bits after a shift of 2, so distances up to 0x3FFFF can fit; this
      // mask reaches twice as far to cover both sides of the limit.
      return std::uint64_t{image_base} + (raw & 0x7FFFF);
    case 1:  // just below the base
      // The masked part may be 0, which gives the base itself, and a base smaller than it wraps to
      // a huge value.
      return std::uint64_t{image_base} - (raw & 0xFF);
    case 2:  // small values
      // 22 bits, one more than the widest instruction field, type 17, can hold.
      return raw & 0x3FFFFF;
    default:
      return raw;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint32_t type = pick_type(input);
  const auto image_base = input.ConsumeIntegral<std::uint32_t>();
  // Needs image_base, which is therefore drawn first.
  const std::uint64_t value = pick_value(input, image_base);
  const auto image_size = input.ConsumeIntegralInRange<std::size_t>(0, 16);
  const std::size_t offset = pick_offset(input, image_size);
  Bytes image = input.ConsumeBytes<std::uint8_t>(image_size);
  // ConsumeBytes returns fewer bytes when the input runs short; the padding restores the chosen
  // size.
  image.resize(image_size, 0xA5);
  // Copied before the call, which changes image in place; the checks below compare against these
  // bytes.
  const Bytes before = image;

  auto result = vorn_elf::apply_relocation(image, offset, type, value, image_base);

  // Only the image-relative types read the image base.
  if (type != 6 && type != 9) {
    Bytes other = before;
    // The complement differs from image_base in every bit, so a type that read the base would be
    // likely to give another result.
    auto moved = vorn_elf::apply_relocation(other, offset, type, value, ~image_base);
    require(moved.has_value() == result.has_value() && other == image,
            "absolute types ignore the image base");
    if (!moved)
      require(moved.error().message() == result.error().message(), "absolute types ignore the image base");
  }

  const std::optional<Field> field = field_of(type);
  if (!field) {
    // Three conditions at once: the call fails, with this exact message, and the bytes stay as
    // they were.
    if (result || result.error().message() != "unknown Ostrel relocation " + std::to_string(type) ||
        image != before) {
      report(type, offset, value, image_base, before);
      vorn_fuzz::violated("an unknown type fails with its message and changes nothing");
    }
    return 0;
  }

  const Outcome expected = model(*field, type, before, offset, value, image_base);
  if (!result) {
    require(result.error().kind() == vorn_elf::ElfError::Kind::Link, "every failure is of kind Link");
    require(has_message_form(result.error().message()), "the message is one of the relocation forms");
    require(image == before, "a failed relocation leaves the image untouched");
    // Catches both a failure where the model succeeds and one where the two give different
    // messages.
    if (!expected.error || *expected.error != result.error().message()) {
      report(type, offset, value, image_base, before);
      std::fprintf(stderr, "library: %s\nmodel: %s\n", result.error().debug().c_str(),
                   expected.error ? expected.error->c_str() : "success");
      vorn_fuzz::violated("the failure and its message match the model");
    }
    return 0;
  }

  if (expected.error || image != expected.image) {
    report(type, offset, value, image_base, before);
    std::fprintf(stderr, "library succeeded; model: %s\n",
                 expected.error ? expected.error->c_str() : "other bytes");
    vorn_fuzz::violated("a successful relocation writes exactly the model's bytes");
  }
  // Type 0 succeeds at offsets outside the image and has no field to read back.
  if (field->layout != Layout::Nothing)
    require(read_back(*field, image, offset) == expected.stored, "the field reads back as the encoded value");

  // The bounded reader agrees with plain arithmetic on the same image.
  auto word = vorn_elf::read_u32(image, offset);
  // The offset is tested first, so the subtraction cannot wrap.
  const bool fits = offset <= image.size() && image.size() - offset >= 4;
  require(word.has_value() == fits, "read_u32 fails exactly when the word does not fit");
  if (word)
    require(*word == load_le(image, offset, 4), "read_u32 reads little-endian");
  return 0;
}
