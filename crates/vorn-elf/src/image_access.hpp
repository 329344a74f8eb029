// The bounds rule and little-endian field access shared by the public
// accessors and relocation patching. Inline and free of error objects, so the
// success path of a relocation is a test, a load and a store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::image_access {

// Compares the length left behind `offset` with `width`; offset + width is
// never formed, so an offset near the top of size_t cannot wrap into range.
[[nodiscard]] constexpr bool fits(std::size_t image_size, std::size_t offset, std::size_t width) noexcept {
  return offset <= image_size && image_size - offset >= width;
}

// Link("relocation outside section"); out of line because it allocates and is rare.
[[gnu::cold]] ElfError outside_section();

[[nodiscard]] inline std::uint32_t load_le32(const std::uint8_t* at) noexcept {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Stores the low `Width` bytes of `value`, least significant first.
template <std::size_t Width>
inline void store_le(std::uint8_t* at, std::uint64_t value) noexcept {
  for (std::size_t i = 0; i < Width; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace vorn_elf::image_access
