// apply_relocations: a section's table, all or nothing. Whether an entry
// fails never depends on the image's bytes, so the whole table is tested
// before its first entry is written, and nothing has to be undone.
#include "relocation_fields.hpp"

namespace vorn_elf {

Result<void> apply_relocations(std::span<std::uint8_t> image, std::span<const RelocationEntry> relocations,
                               std::uint32_t image_base) {
  using relocation_detail::apply_one;
  for (std::size_t index = 0; index < relocations.size(); ++index) {
    const RelocationEntry& entry = relocations[index];
    auto tested = apply_one<false>(image, {entry.offset, entry.type, entry.value}, image_base);
    if (!tested) [[unlikely]]
      return std::unexpected(std::move(tested.error()).at_entry(index));
  }
  for (const RelocationEntry& entry : relocations) {
    // Cannot fail: every entry passed its tests above.
    (void)apply_one<true>(image, {entry.offset, entry.type, entry.value}, image_base);
  }
  return {};
}

}  // namespace vorn_elf
