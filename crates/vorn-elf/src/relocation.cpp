// apply_relocation, and the failures of every relocation. Each failure is
// built in place in the result and keeps its numbers, so a rejected
// relocation allocates nothing. The inline checks test all of a field's
// value conditions at once; the builders here repeat them one by one, in
// their documented order, to find the value the message shows.
#include "relocation_fields.hpp"

namespace vorn_elf {
namespace relocation_detail {
namespace {

constexpr bool is_multiple(std::uint64_t value, unsigned shift) {
  return (value & ((std::uint64_t{1} << shift) - 1)) == 0;
}

// The builders below call this one inline so that a rejection costs one call.
[[gnu::always_inline]] inline Result<void> rejected(std::size_t offset, std::uint32_t relocation,
                                                    std::uint64_t shown) noexcept {
  return Result<void>(
      std::unexpect,
      ElfError(ElfError::RelocationFailure::Unrepresentable, relocation, shown).at_offset(offset));
}

}  // namespace

Result<void> unrepresentable(std::size_t offset, std::uint32_t relocation, std::uint64_t value) noexcept {
  return rejected(offset, relocation, value);
}

Result<void> unrepresentable_scaled(std::size_t offset, std::uint32_t relocation, std::uint64_t value,
                                    unsigned shift) noexcept {
  return rejected(offset, relocation, is_multiple(value, shift) ? value >> shift : value);
}

// Type 6: the value below the base is shown as passed in, a distance off
// the scale as it is, and a distance too far for the field in words.
Result<void> unrepresentable_relative_halfword(std::size_t offset, std::uint64_t value,
                                               std::uint32_t image_base) noexcept {
  constexpr std::uint32_t relocation = 6;
  if (value < image_base)
    return rejected(offset, relocation, value);
  const std::uint64_t distance = value - image_base;
  return rejected(offset, relocation, is_multiple(distance, 2) ? distance >> 2 : distance);
}

// Type 9: a value off the scale or below the base is shown as passed in,
// a distance too far for the field in words.
Result<void> unrepresentable_relative_split(std::size_t offset, std::uint64_t value,
                                            std::uint32_t image_base) noexcept {
  constexpr std::uint32_t relocation = 9;
  if (!is_multiple(value, 2) || value < image_base)
    return rejected(offset, relocation, value);
  return rejected(offset, relocation, (value - image_base) >> 2);
}

Result<void> unknown(std::size_t offset, std::uint32_t relocation, std::uint64_t value) noexcept {
  return Result<void>(
      std::unexpect,
      ElfError(ElfError::RelocationFailure::UnknownRelocation, relocation, value).at_offset(offset));
}

Result<void> outside_section(std::size_t offset, std::uint32_t relocation, std::uint64_t value) noexcept {
  return Result<void>(
      std::unexpect,
      ElfError(ElfError::RelocationFailure::OutsideSection, relocation, value).at_offset(offset));
}

}  // namespace relocation_detail

Result<void> apply_relocation(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                              std::uint64_t value, std::uint32_t image_base) {
  return relocation_detail::apply_one<true>(image, {offset, relocation, value}, image_base);
}

}  // namespace vorn_elf
