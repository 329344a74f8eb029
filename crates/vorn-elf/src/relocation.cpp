// The failures of apply_relocation (its checks and stores are inline in the
// public header). Each builds its error in place in the result: the error
// keeps its numbers and writes its message only when read, so a rejected
// relocation allocates nothing. The inline checks test all of a field's
// value conditions at once; the builders here repeat them one by one, in
// their documented order, to find the value the message shows.
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::relocation_detail {
namespace {

constexpr bool is_multiple(std::uint64_t value, unsigned shift) {
  return (value & ((std::uint64_t{1} << shift) - 1)) == 0;
}

// Built in place in the caller's result; the builders below call this one
// inline so that a rejection costs one call.
[[gnu::always_inline]] inline Result<void> rejected(std::uint32_t relocation, std::uint64_t shown) noexcept {
  return Result<void>(std::unexpect, ElfError::RelocationFailure::Unrepresentable, relocation, shown);
}

}  // namespace

Result<void> unrepresentable(std::uint32_t relocation, std::uint64_t shown) noexcept {
  return rejected(relocation, shown);
}

Result<void> unrepresentable_scaled(std::uint32_t relocation, std::uint64_t value, unsigned shift) noexcept {
  return rejected(relocation, is_multiple(value, shift) ? value >> shift : value);
}

// Type 6: the value below the base is shown as passed in, a distance off
// the scale as it is, and a distance too far for the field in words.
Result<void> unrepresentable_relative_halfword(std::uint64_t value, std::uint32_t image_base) noexcept {
  constexpr std::uint32_t relocation = 6;
  if (value < image_base)
    return rejected(relocation, value);
  const std::uint64_t distance = value - image_base;
  return rejected(relocation, is_multiple(distance, 2) ? distance >> 2 : distance);
}

// Type 9: a value off the scale or below the base is shown as passed in,
// a distance too far for the field in words.
Result<void> unrepresentable_relative_split(std::uint64_t value, std::uint32_t image_base) noexcept {
  constexpr std::uint32_t relocation = 9;
  if (!is_multiple(value, 2) || value < image_base)
    return rejected(relocation, value);
  return rejected(relocation, (value - image_base) >> 2);
}

Result<void> unknown(std::uint32_t relocation) noexcept {
  return Result<void>(std::unexpect, ElfError::RelocationFailure::UnknownRelocation, relocation, 0);
}

Result<void> outside_section() noexcept {
  return Result<void>(std::unexpect, ElfError::RelocationFailure::OutsideSection, 0, 0);
}

}  // namespace vorn_elf::relocation_detail
