// Patching one resolved relocation into a section image.
//
// Every value test runs before the bounds test, and the bounds test before
// the one read and the one write, so a rejected relocation leaves the image
// exactly as it was. The bounds rule is the one read_u32 and write apply.
// Errors are built out of line, only on failure: the success path allocates
// nothing and keeps no error object alive.
#include <charconv>
#include <cstdint>
#include <string>

#include "image_access.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

using image_access::fits;
using image_access::load_le32;
using image_access::store_le;

[[gnu::cold, gnu::noinline]] Result<void> unrepresentable(std::uint32_t relocation, std::uint64_t shown) {
  char number[24];
  std::string message = "unrepresentable relocation type ";
  message.append(number, std::to_chars(number, number + sizeof number, relocation).ptr);
  message += " value 0x";
  message.append(number, std::to_chars(number, number + sizeof number, shown, 16).ptr);
  return std::unexpected(ElfError::link(std::move(message)));
}

[[gnu::cold, gnu::noinline]] Result<void> unknown(std::uint32_t relocation) {
  char number[12];
  std::string message = "unknown Ostrel relocation ";
  message.append(number, std::to_chars(number, number + sizeof number, relocation).ptr);
  return std::unexpected(ElfError::link(std::move(message)));
}

[[gnu::cold, gnu::noinline]] Result<void> outside_section() {
  return std::unexpected(image_access::outside_section());
}

constexpr bool is_multiple(std::uint64_t value, unsigned shift) {
  return (value & ((1ULL << shift) - 1)) == 0;
}

// A data field replaced whole by the low `Width` bytes of `value`.
template <std::size_t Width>
inline Result<void> data_field(std::span<std::uint8_t> image, std::size_t offset, std::uint64_t value) {
  if (!fits(image.size(), offset, Width))
    return outside_section();
  store_le<Width>(image.data() + offset, value);
  return {};
}

inline Result<void> halfword(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                             std::uint64_t value, unsigned shift) {
  if (!is_multiple(value, shift))
    return unrepresentable(relocation, value);
  const std::uint64_t scaled = value >> shift;
  if (scaled > 0xFFFF)
    return unrepresentable(relocation, scaled);
  return data_field<2>(image, offset, scaled);
}

// Replaces `field_mask` bits of the instruction word at `offset` with `field`.
inline Result<void> patch_word(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t field_mask,
                               std::uint32_t field) {
  if (!fits(image.size(), offset, 4))
    return outside_section();
  std::uint8_t* at = image.data() + offset;
  store_le<4>(at, (load_le32(at) & ~field_mask) | field);
  return {};
}

inline Result<void> instruction(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                                std::uint64_t value, unsigned bits, unsigned shift) {
  if (!is_multiple(value, shift))
    return unrepresentable(relocation, value);
  const std::uint64_t scaled = value >> shift;
  if (scaled >> bits != 0)
    return unrepresentable(relocation, scaled);
  return patch_word(image, offset, (1U << bits) - 1, static_cast<std::uint32_t>(scaled));
}

// The 16-bit distance in words is split: its bits 0-11 go to word bits 0-11
// and its bits 12-15 to word bits 16-19.
inline Result<void> split_image_relative(std::span<std::uint8_t> image, std::size_t offset,
                                         std::uint64_t value, std::uint32_t image_base) {
  constexpr std::uint32_t relocation = 9;
  // The alignment test is on the absolute value; low bits of the distance
  // that an unaligned image base introduces are dropped by the shift.
  if (!is_multiple(value, 2) || value < image_base)
    return unrepresentable(relocation, value);
  const std::uint64_t words = (value - image_base) >> 2;
  if (words > 0xFFFF)
    return unrepresentable(relocation, words);
  const auto encoded = static_cast<std::uint32_t>(((words & 0xF000) << 4) | (words & 0x0FFF));
  return patch_word(image, offset, 0x000F0FFF, encoded);
}

}  // namespace

Result<void> apply_relocation(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                              std::uint64_t value, std::uint32_t image_base) {
  switch (relocation) {
    case 0:
      return {};
    case 1:
      // The byte field has no separate bounds failure: an offset outside the
      // image is reported like a value the byte cannot hold.
      if (value > 0xFF || offset >= image.size())
        return unrepresentable(relocation, value);
      image[offset] = static_cast<std::uint8_t>(value);
      return {};
    case 2:
      return halfword(image, offset, relocation, value, 0);
    case 3:
      return instruction(image, offset, relocation, value, 20, 0);
    case 4:
      if (value > 0xFFFFFFFF)
        return unrepresentable(relocation, value);
      return data_field<4>(image, offset, value);
    case 5:
      return data_field<8>(image, offset, value);
    case 6:
      if (value < image_base)
        return unrepresentable(relocation, value);
      return halfword(image, offset, relocation, value - image_base, 2);
    case 7:
      return instruction(image, offset, relocation, value, 18, 2);
    case 8:
      return instruction(image, offset, relocation, value, 19, 2);
    case 9:
      return split_image_relative(image, offset, value, image_base);
    case 14:
      return halfword(image, offset, relocation, value, 3);
    case 15:
      return halfword(image, offset, relocation, value, 4);
    case 16:
      return halfword(image, offset, relocation, value, 5);
    case 17:
      return instruction(image, offset, relocation, value, 21, 0);
    default:
      return unknown(relocation);
  }
}

}  // namespace vorn_elf
