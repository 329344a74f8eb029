// The public bounded accessors and their one error.
#include <cstring>

#include "relocation_fields.hpp"

namespace vorn_elf {

Result<std::uint32_t> read_u32(std::span<const std::uint8_t> image, std::size_t offset) {
  if (!image_access::fits(image.size(), offset, 4))
    return std::unexpected(ElfError::outside_section(offset));
  return image_access::load_le32(image.data() + offset);
}

Result<void> write(std::span<std::uint8_t> image, std::size_t offset, std::span<const std::uint8_t> bytes) {
  if (!image_access::fits(image.size(), offset, bytes.size()))
    return std::unexpected(ElfError::outside_section(offset));
  // An empty image may have no storage at all, and memcpy wants real pointers.
  if (!bytes.empty())
    std::memcpy(image.data() + offset, bytes.data(), bytes.size());
  return {};
}

}  // namespace vorn_elf
