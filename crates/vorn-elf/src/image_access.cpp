// The public bounded accessors and their one error.
#include "image_access.hpp"

#include <string>

namespace vorn_elf {

ElfError image_access::outside_section() {
  return ElfError::link(std::string("relocation outside section"));
}

Result<std::uint32_t> read_u32(std::span<const std::uint8_t> image, std::size_t offset) {
  return image_access::load_u32(image, offset);
}

Result<void> write(std::span<std::uint8_t> image, std::size_t offset, std::span<const std::uint8_t> bytes) {
  return image_access::store(image, offset, bytes);
}

}  // namespace vorn_elf
