// The checks and stores of apply_relocation, inline so that the single call
// and the table loop share them and the table pays no call per entry. The
// failures leave through out-of-line, cold builders, which keep this path
// small.
//
// Every value test runs before the bounds test, and the bounds test before
// the one read and the one write, so a rejected relocation leaves the image
// exactly as it was. No test reads the image: whether an entry fails depends
// only on its type, value, offset and the image's size and base. With
// `Store` false an entry is only tested, which is how a table is tested
// whole before any entry is written. The bounds rule is the one read_u32 and
// write apply.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace image_access {

// True when `width` bytes at `offset` lie inside the image. offset + width is
// never formed, so an offset near the top of size_t cannot wrap into range.
// Written as the last offset at which the field fits, so that with an image
// size the compiler knows (or has hoisted) it is a single comparison.
[[nodiscard]] constexpr bool fits(std::size_t image_size, std::size_t offset, std::size_t width) noexcept {
  return width <= image_size && offset <= image_size - width;
}

[[nodiscard]] inline std::uint32_t load_le32(const std::uint8_t* at) noexcept {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return std::endian::native == std::endian::little ? word : std::byteswap(word);
}

// Reads `Width` bytes, least significant first.
template <std::size_t Width>
[[nodiscard]] inline std::uint64_t load_le(const std::uint8_t* at) noexcept {
  std::uint64_t value = 0;
  std::memcpy(&value, at, Width);
  if constexpr (std::endian::native != std::endian::little)
    value = std::byteswap(value);
  return value;
}

// Stores the low `Width` bytes of `value`, least significant first.
template <std::size_t Width>
inline void store_le(std::uint8_t* at, std::uint64_t value) noexcept {
  if constexpr (std::endian::native != std::endian::little)
    value = std::byteswap(value);
  std::memcpy(at, &value, Width);
}

}  // namespace image_access

namespace relocation_detail {

// The failures leave through these, out of line and cold, so that the checks
// above stay a few instructions each. A field's value tests are one test of
// the bits it cannot hold; the builders then work out, in the documented
// order, which test failed and so which value the message shows. Each error
// carries the type, the value and the offset.
struct Entry {
  std::size_t offset;
  std::uint32_t relocation;
  std::uint64_t value;
};
// The builders take the entry's numbers one by one, so that they arrive in
// registers: an Entry passed by value to a call that is not inlined goes
// through memory, and its copies were stored on the success path too
// (relocation_table/single_calls_inline in bench/programs/library).
[[gnu::cold, gnu::noinline]] Result<void> unrepresentable(std::size_t offset, std::uint32_t relocation,
                                                          std::uint64_t value) noexcept;
// `value` fails its own scale, or else its quotient the field.
[[gnu::cold, gnu::noinline]] Result<void> unrepresentable_scaled(std::size_t offset, std::uint32_t relocation,
                                                                 std::uint64_t value,
                                                                 unsigned shift) noexcept;
[[gnu::cold, gnu::noinline]] Result<void> unrepresentable_relative_halfword(
    std::size_t offset, std::uint64_t value, std::uint32_t image_base) noexcept;
[[gnu::cold, gnu::noinline]] Result<void> unrepresentable_relative_split(std::size_t offset,
                                                                         std::uint64_t value,
                                                                         std::uint32_t image_base) noexcept;
[[gnu::cold, gnu::noinline]] Result<void> unknown(std::size_t offset, std::uint32_t relocation,
                                                  std::uint64_t value) noexcept;
[[gnu::cold, gnu::noinline]] Result<void> outside_section(std::size_t offset, std::uint32_t relocation,
                                                          std::uint64_t value) noexcept;

// The bits of a value that a field of `bits` bits, scaled by 2^`shift`,
// cannot hold: the low `shift` bits and everything above the field.
constexpr std::uint64_t outside_field(unsigned bits, unsigned shift) {
  return ~(((std::uint64_t{1} << bits) - 1) << shift);
}

// A data field replaced whole by the low `Width` bytes of `field`.
template <bool Store, std::size_t Width, bool Checked = true>
inline Result<void> data_field(std::span<std::uint8_t> image, Entry entry, std::uint64_t field,
                               std::uint64_t& saved) {
  if (Checked && (!image_access::fits(image.size(), entry.offset, Width))) [[unlikely]]
    return outside_section(entry.offset, entry.relocation, entry.value);
  if constexpr (Store) {
    saved = image_access::load_le<Width>(image.data() + entry.offset);
    image_access::store_le<Width>(image.data() + entry.offset, field);
  }
  return {};
}

template <bool Store, bool Checked = true>
inline Result<void> halfword(std::span<std::uint8_t> image, Entry entry, unsigned shift,
                             std::uint64_t& saved) {
  if (Checked && ((entry.value & outside_field(16, shift)) != 0)) [[unlikely]]
    return unrepresentable_scaled(entry.offset, entry.relocation, entry.value, shift);
  return data_field<Store, 2, Checked>(image, entry, entry.value >> shift, saved);
}

// Replaces `field_mask` bits of the instruction word at the entry's offset
// with `field`.
template <bool Store, bool Checked = true>
inline Result<void> patch_word(std::span<std::uint8_t> image, Entry entry, std::uint32_t field_mask,
                               std::uint32_t field, std::uint64_t& saved) {
  if (Checked && (!image_access::fits(image.size(), entry.offset, 4))) [[unlikely]]
    return outside_section(entry.offset, entry.relocation, entry.value);
  if constexpr (Store) {
    std::uint8_t* at = image.data() + entry.offset;
    const std::uint32_t word = image_access::load_le32(at);
    saved = word;
    image_access::store_le<4>(at, (word & ~field_mask) | field);
  }
  return {};
}

template <bool Store, bool Checked = true>
inline Result<void> instruction(std::span<std::uint8_t> image, Entry entry, unsigned bits, unsigned shift,
                                std::uint64_t& saved) {
  if (Checked && ((entry.value & outside_field(bits, shift)) != 0)) [[unlikely]]
    return unrepresentable_scaled(entry.offset, entry.relocation, entry.value, shift);
  return patch_word<Store, Checked>(image, entry, (1U << bits) - 1,
                                    static_cast<std::uint32_t>(entry.value >> shift), saved);
}

// A value below the image base leaves a distance that wraps to at least
// 2^64 - 2^32, far outside any field here, so the tests on the distance
// catch it too; the builders tell it apart.

// The distance from the image base in words, as a whole halfword.
template <bool Store, bool Checked = true>
inline Result<void> relative_halfword(std::span<std::uint8_t> image, Entry entry, std::uint32_t image_base,
                                      std::uint64_t& saved) {
  const std::uint64_t distance = entry.value - image_base;
  if (Checked && ((distance & outside_field(16, 2)) != 0)) [[unlikely]]
    return unrepresentable_relative_halfword(entry.offset, entry.value, image_base);
  return data_field<Store, 2, Checked>(image, entry, distance >> 2, saved);
}

// The 16-bit distance in words is split: its bits 0-11 go to word bits 0-11
// and its bits 12-15 to word bits 16-19. The alignment test is on the
// absolute value; low bits of the distance that an unaligned image base
// introduces are dropped by the shift.
template <bool Store, bool Checked = true>
inline Result<void> relative_split(std::span<std::uint8_t> image, Entry entry, std::uint32_t image_base,
                                   std::uint64_t& saved) {
  const std::uint64_t distance = entry.value - image_base;
  if (Checked && ((entry.value & 3) != 0 || distance > 0x3FFFF)) [[unlikely]]
    return unrepresentable_relative_split(entry.offset, entry.value, image_base);
  // Word bits 16-19 take distance bits 14-17, word bits 0-11 distance bits 2-13.
  const auto encoded = static_cast<std::uint32_t>(((distance << 2) & 0xF0000) | ((distance >> 2) & 0x0FFF));
  return patch_word<Store, Checked>(image, entry, 0x000F0FFF, encoded, saved);
}

// One relocation: tested, and with `Store` written. With `Checked` false it
// is written untested, which only an entry that passed its tests against the
// same image may be. A written field's bytes as they were before the store
// are left in `saved`, so that a table can put them back; a caller that has
// no use for them passes a local, whose store the compiler then drops.
template <bool Store, bool Checked = true>
inline Result<void> apply_one(std::span<std::uint8_t> image, Entry entry, std::uint32_t image_base,
                              std::uint64_t& saved) {
  switch (entry.relocation) {
    case 0:
      return {};
    case 1:
      // The byte field has no separate bounds failure: an offset outside the
      // image is reported like a value the byte cannot hold.
      if (Checked && (entry.value > 0xFF || entry.offset >= image.size())) [[unlikely]]
        return unrepresentable(entry.offset, entry.relocation, entry.value);
      if constexpr (Store) {
        saved = image[entry.offset];
        image[entry.offset] = static_cast<std::uint8_t>(entry.value);
      }
      return {};
    case 2:
      return halfword<Store, Checked>(image, entry, 0, saved);
    case 3:
      return instruction<Store, Checked>(image, entry, 20, 0, saved);
    case 4:
      if (Checked && (entry.value > 0xFFFFFFFF)) [[unlikely]]
        return unrepresentable(entry.offset, entry.relocation, entry.value);
      return data_field<Store, 4, Checked>(image, entry, entry.value, saved);
    case 5:
      return data_field<Store, 8, Checked>(image, entry, entry.value, saved);
    case 6:
      return relative_halfword<Store, Checked>(image, entry, image_base, saved);
    case 7:
      return instruction<Store, Checked>(image, entry, 18, 2, saved);
    case 8:
      return instruction<Store, Checked>(image, entry, 19, 2, saved);
    case 9:
      return relative_split<Store, Checked>(image, entry, image_base, saved);
    case 14:
      return halfword<Store, Checked>(image, entry, 3, saved);
    case 15:
      return halfword<Store, Checked>(image, entry, 4, saved);
    case 16:
      return halfword<Store, Checked>(image, entry, 5, saved);
    case 17:
      return instruction<Store, Checked>(image, entry, 21, 0, saved);
    default:
      if constexpr (Checked)
        return unknown(entry.offset, entry.relocation, entry.value);
      return {};
  }
}

template <bool Store, bool Checked = true>
inline Result<void> apply_one(std::span<std::uint8_t> image, Entry entry, std::uint32_t image_base) {
  std::uint64_t unused;
  return apply_one<Store, Checked>(image, entry, image_base, unused);
}

// The number of bytes a relocation of this type writes: 0 for type 0 and for
// an unknown type, which write nothing.
constexpr std::size_t field_width(std::uint32_t relocation) noexcept {
  switch (relocation) {
    case 1:
      return 1;
    case 2:
    case 6:
    case 14:
    case 15:
    case 16:
      return 2;
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 17:
      return 4;
    case 5:
      return 8;
    default:
      return 0;
  }
}

// Puts back the bytes apply_one kept in `saved` for an entry it wrote. The
// field's address is formed only for an entry that wrote one: the offset of
// one that wrote nothing (type 0) may lie anywhere.
inline void restore_field(std::span<std::uint8_t> image, Entry entry, std::uint64_t saved) noexcept {
  const std::size_t width = field_width(entry.relocation);
  if (width == 0)
    return;
  std::uint8_t* at = image.data() + entry.offset;
  switch (width) {
    case 1:
      image_access::store_le<1>(at, saved);
      return;
    case 2:
      image_access::store_le<2>(at, saved);
      return;
    case 4:
      image_access::store_le<4>(at, saved);
      return;
    case 8:
      image_access::store_le<8>(at, saved);
      return;
    default:
      return;
  }
}

}  // namespace relocation_detail
}  // namespace vorn_elf
