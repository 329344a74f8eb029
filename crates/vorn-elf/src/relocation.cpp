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
[[gnu::always_inline]] inline Result<void> rejected(Entry entry, std::uint64_t shown) noexcept {
  return Result<void>(std::unexpect,
                      ElfError(ElfError::RelocationFailure::Unrepresentable, entry.relocation, shown)
                          .at_offset(entry.offset));
}

}  // namespace

Result<void> unrepresentable(Entry entry) noexcept {
  return rejected(entry, entry.value);
}

Result<void> unrepresentable_scaled(Entry entry, unsigned shift) noexcept {
  return rejected(entry, is_multiple(entry.value, shift) ? entry.value >> shift : entry.value);
}

// Type 6: the value below the base is shown as passed in, a distance off
// the scale as it is, and a distance too far for the field in words.
Result<void> unrepresentable_relative_halfword(Entry entry, std::uint32_t image_base) noexcept {
  if (entry.value < image_base)
    return rejected(entry, entry.value);
  const std::uint64_t distance = entry.value - image_base;
  return rejected(entry, is_multiple(distance, 2) ? distance >> 2 : distance);
}

// Type 9: a value off the scale or below the base is shown as passed in,
// a distance too far for the field in words.
Result<void> unrepresentable_relative_split(Entry entry, std::uint32_t image_base) noexcept {
  if (!is_multiple(entry.value, 2) || entry.value < image_base)
    return rejected(entry, entry.value);
  return rejected(entry, (entry.value - image_base) >> 2);
}

Result<void> unknown(Entry entry) noexcept {
  return Result<void>(std::unexpect,
                      ElfError(ElfError::RelocationFailure::UnknownRelocation, entry.relocation, entry.value)
                          .at_offset(entry.offset));
}

Result<void> outside_section(Entry entry) noexcept {
  return Result<void>(std::unexpect,
                      ElfError(ElfError::RelocationFailure::OutsideSection, entry.relocation, entry.value)
                          .at_offset(entry.offset));
}

}  // namespace relocation_detail

Result<void> apply_relocation(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t relocation,
                              std::uint64_t value, std::uint32_t image_base) {
  return relocation_detail::apply_one<true>(image, {offset, relocation, value}, image_base);
}

}  // namespace vorn_elf
