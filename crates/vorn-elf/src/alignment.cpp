// Rounding sizes and absolute image addresses up to power-of-two alignments.
#include <limits>
#include <string>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {

Result<std::size_t> align(std::size_t value, std::size_t alignment) {
  // Zero has no bit set and so fails this test as well.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    return std::unexpected(ElfError::link("non-power-of-two section alignment"));
  }
  const std::size_t remainder = value & (alignment - 1);
  if (remainder == 0)
    return value;
  const std::size_t step = alignment - remainder;
  if (value > std::numeric_limits<std::size_t>::max() - step) {
    return std::unexpected(ElfError::link("alignment overflow"));
  }
  return value + step;
}

Result<std::uint32_t> align_address(std::uint32_t address, std::size_t alignment) {
  auto aligned = align(address, alignment);
  if (!aligned)
    return std::unexpected(std::move(aligned.error()));
  if (*aligned > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(ElfError::link("aligned address overflow"));
  }
  return static_cast<std::uint32_t>(*aligned);
}

}  // namespace vorn_elf
