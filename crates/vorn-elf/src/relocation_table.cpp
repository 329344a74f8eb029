// apply_relocations: a section's table, all or nothing. Whether an entry
// fails never depends on the image's bytes, so the whole table is tested
// before its first entry is written, and nothing has to be undone.
#include <functional>

#include "relocation_fields.hpp"

namespace vorn_elf {
namespace {

// Whether the table's bytes lie in the image, where writing an entry could
// change one not yet written.
bool table_in_image(std::span<const std::uint8_t> image, std::span<const RelocationEntry> relocations) {
  const auto* table = reinterpret_cast<const std::uint8_t*>(relocations.data());
  const std::less<const std::uint8_t*> before;
  return before(table, image.data() + image.size()) && before(image.data(), table + relocations.size_bytes());
}

}  // namespace

Result<void> apply_relocations(std::span<std::uint8_t> image, std::span<const RelocationEntry> relocations,
                               std::uint32_t image_base) {
  using relocation_detail::apply_one;
  for (std::size_t index = 0; index < relocations.size(); ++index) {
    const RelocationEntry& entry = relocations[index];
    auto tested = apply_one<false>(image, {entry.offset, entry.type, entry.value}, image_base);
    if (!tested) [[unlikely]]
      return std::unexpected(std::move(tested.error()).at_entry(index));
  }
  // Every entry passed its tests, so the writes need none of them, unless
  // the writes can reach the table itself; then each entry is tested again
  // as it is written, so that no write lands outside the image.
  if (table_in_image(image, relocations)) [[unlikely]] {
    for (const RelocationEntry& entry : relocations)
      (void)apply_one<true>(image, {entry.offset, entry.type, entry.value}, image_base);
    return {};
  }
  for (const RelocationEntry& entry : relocations)
    (void)apply_one<true, false>(image, {entry.offset, entry.type, entry.value}, image_base);
  return {};
}

}  // namespace vorn_elf
