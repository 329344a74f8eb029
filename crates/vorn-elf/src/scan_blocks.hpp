// Byte classes of a 64-byte block of source text, one bit per byte, for the
// include scan: it looks only at lines whose first non-blank byte is '#',
// and finds them by bit arithmetic over whole blocks instead of line by line.
#pragma once

#include <cstdint>

namespace vorn_elf::include_scan {

struct BlockMasks {
  std::uint64_t line_feed = 0;
  std::uint64_t hash = 0;  // '#'
  // Bytes that may belong to white space: the ASCII white space characters
  // (LF among them) and every byte from 0x80 up, since the multi-byte white
  // space characters are told apart only when a candidate line is decoded.
  std::uint64_t blank = 0;
};

// The byte class behind BlockMasks::blank.
constexpr bool is_blank_byte(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte >= 0x80;
}

// Bit i describes at[i]; all 64 bytes must be readable.
[[nodiscard]] BlockMasks classify_block(const unsigned char* at) noexcept;

// The same, a byte at a time: the reference for the vector form.
[[nodiscard]] BlockMasks classify_block_bytewise(const unsigned char* at) noexcept;

// Bits of the first byte that is not blank after each line start. A line
// starts after every LF, and at bit 0 when `carry` is 1; `carry` is updated
// to say whether the block ends inside a run that began at a line start.
[[nodiscard]] inline std::uint64_t first_non_blank(const BlockMasks& masks, std::uint64_t& carry) noexcept {
  // Adding a line start's bit to the run of blank bits it begins carries to
  // just past the run; the sum keeps stray bits only inside runs, which the
  // final mask clears.
  std::uint64_t sum = 0;
  const bool first = __builtin_add_overflow(masks.blank, masks.line_feed, &sum);
  const bool second = __builtin_add_overflow(sum, carry, &sum);
  carry = (first || second) ? 1 : 0;
  return sum & ~masks.blank;
}

}  // namespace vorn_elf::include_scan
