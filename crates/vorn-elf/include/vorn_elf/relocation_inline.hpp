// apply_relocation, inline so that a caller patching many relocations pays
// no call and no result passed through memory for each. The failures leave
// through out-of-line, cold builders, which keep this path small. Included by
// vorn_elf.hpp; not a header of its own.
//
// Every value test runs before the bounds test, and the bounds test before
// the one read and the one write, so a rejected relocation leaves the image
// exactly as it was. The bounds rule is the one read_u32 and write apply.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vorn_elf {
namespace image_access {

// Compares the length left behind `offset` with `width`; offset + width is
// never formed, so an offset near the top of size_t cannot wrap into range.
[[nodiscard]] constexpr bool fits(std::size_t image_size, std::size_t offset, std::size_t width) noexcept {
  return offset <= image_size && image_size - offset >= width;
}

[[nodiscard]] inline std::uint32_t load_le32(const std::uint8_t* at) noexcept {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return std::endian::native == std::endian::little ? word : std::byteswap(word);
}

// Stores the low `Width` bytes of `value`, least significant first.
template <std::size_t Width>
inline void store_le(std::uint8_t* at, std::uint64_t value) noexcept {
  if constexpr (std::endian::native != std::endian::little)
    value = std::byteswap(value) >> (64 - 8 * Width);
  std::memcpy(at, &value, Width);
}

}  // namespace image_access

namespace relocation_detail {

[[gnu::cold, gnu::noinline]] Result<void> unrepresentable(std::uint32_t relocation,
                                                          std::uint64_t shown) noexcept;
[[gnu::cold, gnu::noinline]] Result<void> unknown(std::uint32_t relocation) noexcept;
[[gnu::cold, gnu::noinline]] Result<void> outside_section() noexcept;

constexpr bool is_multiple(std::uint64_t value, unsigned shift) {
  return (value & ((std::uint64_t{1} << shift) - 1)) == 0;
}

// A data field replaced whole by the low `Width` bytes of `value`.
template <std::size_t Width>
inline Result<void> data_field(std::span<std::uint8_t> image, std::size_t offset, std::uint64_t value) {
  if (!image_access::fits(image.size(), offset, Width)) [[unlikely]]
    return outside_section();
  image_access::store_le<Width>(image.data() + offset, value);
  return {};
}

inline Result<void> halfword(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                             std::uint64_t value, unsigned shift) {
  if (!is_multiple(value, shift)) [[unlikely]]
    return unrepresentable(relocation, value);
  const std::uint64_t scaled = value >> shift;
  if (scaled > 0xFFFF) [[unlikely]]
    return unrepresentable(relocation, scaled);
  return data_field<2>(image, offset, scaled);
}

// Replaces `field_mask` bits of the instruction word at `offset` with `field`.
inline Result<void> patch_word(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t field_mask,
                               std::uint32_t field) {
  if (!image_access::fits(image.size(), offset, 4)) [[unlikely]]
    return outside_section();
  std::uint8_t* at = image.data() + offset;
  image_access::store_le<4>(at, (image_access::load_le32(at) & ~field_mask) | field);
  return {};
}

inline Result<void> instruction(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                                std::uint64_t value, unsigned bits, unsigned shift) {
  if (!is_multiple(value, shift)) [[unlikely]]
    return unrepresentable(relocation, value);
  const std::uint64_t scaled = value >> shift;
  if (scaled >> bits != 0) [[unlikely]]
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
  if (!is_multiple(value, 2) || value < image_base) [[unlikely]]
    return unrepresentable(relocation, value);
  const std::uint64_t words = (value - image_base) >> 2;
  if (words > 0xFFFF) [[unlikely]]
    return unrepresentable(relocation, words);
  const auto encoded = static_cast<std::uint32_t>(((words & 0xF000) << 4) | (words & 0x0FFF));
  return patch_word(image, offset, 0x000F0FFF, encoded);
}

}  // namespace relocation_detail

inline Result<void> apply_relocation(std::span<std::uint8_t> image, std::size_t offset,
                                     std::uint32_t relocation, std::uint64_t value,
                                     std::uint32_t image_base) {
  using namespace relocation_detail;
  switch (relocation) {
    case 0:
      return {};
    case 1:
      // The byte field has no separate bounds failure: an offset outside the
      // image is reported like a value the byte cannot hold.
      if (value > 0xFF || offset >= image.size()) [[unlikely]]
        return unrepresentable(relocation, value);
      image[offset] = static_cast<std::uint8_t>(value);
      return {};
    case 2:
      return halfword(image, offset, relocation, value, 0);
    case 3:
      return instruction(image, offset, relocation, value, 20, 0);
    case 4:
      if (value > 0xFFFFFFFF) [[unlikely]]
        return unrepresentable(relocation, value);
      return data_field<4>(image, offset, value);
    case 5:
      return data_field<8>(image, offset, value);
    case 6:
      if (value < image_base) [[unlikely]]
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
