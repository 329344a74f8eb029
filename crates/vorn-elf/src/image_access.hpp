// Bounded little-endian access to a section image, inline so that relocation
// patching pays no call or error-object cost on its success path. The public
// read_u32 and write forward here, so both paths share one bounds rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::image_access {

// Compares the length left behind `offset` with `width`; offset + width is
// never formed, so an offset near the top of size_t cannot wrap into range.
[[nodiscard]] constexpr bool fits(std::size_t image_size, std::size_t offset, std::size_t width) noexcept {
  return offset <= image_size && image_size - offset >= width;
}

// Link("relocation outside section"); out of line because it allocates and is rare.
[[gnu::cold]] ElfError outside_section();

inline Result<std::uint32_t> load_u32(std::span<const std::uint8_t> image, std::size_t offset) {
  if (!fits(image.size(), offset, 4))
    return std::unexpected(outside_section());
  const std::uint8_t* at = image.data() + offset;
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline Result<void> store(std::span<std::uint8_t> image, std::size_t offset,
                          std::span<const std::uint8_t> bytes) {
  if (!fits(image.size(), offset, bytes.size()))
    return std::unexpected(outside_section());
  // An empty image may have no storage at all, and memcpy wants a real pointer.
  if (!bytes.empty())
    std::memcpy(image.data() + offset, bytes.data(), bytes.size());
  return {};
}

// Stores the low `Width` bytes of `value`, least significant first.
template <std::size_t Width>
inline Result<void> store_le(std::span<std::uint8_t> image, std::size_t offset, std::uint64_t value) {
  std::uint8_t bytes[Width];
  for (std::size_t i = 0; i < Width; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return store(image, offset, bytes);
}

}  // namespace vorn_elf::image_access
