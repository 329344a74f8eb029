/*
 * Turns 64 bytes into three 64-bit masks, for line feeds, hashes and blanks, in which bit i stands
 * for byte i. With SSE2 the block is taken as four unaligned 16-byte loads; otherwise
 * classify_block falls back on the bytewise loop. Either way all 64 bytes at `at` must be
 * readable.
 */
#include "scan_blocks.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn_elf::include_scan {
BlockMasks classify_block_bytewise(const unsigned char* at) noexcept {
  BlockMasks masks;
  for (unsigned i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (at[i] == '\n')
      masks.line_feed |= bit;
    if (at[i] == '#')
      masks.hash |= bit;
    if (is_blank_byte(at[i]))
      masks.blank |= bit;
  }
  return masks;
}

#if defined(__SSE2__)

BlockMasks classify_block(const unsigned char* at) noexcept {
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i hash = _mm_set1_epi8('#');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i control_span = _mm_set1_epi8('\r' - '\t');
  BlockMasks masks;
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    // TAB to CR: an unsigned difference from TAB no greater than CR - TAB.
    const __m128i from_tab = _mm_sub_epi8(bytes, tab);
    // SSE2 has no unsigned byte comparison, so min(x, 4) == x stands for x <= 4. LF gives 1 and
    // matches; 0x08 wraps to 0xFF, whose minimum is 4, and does not.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, control_span), from_tab);
    const __m128i blank = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, space));
    const unsigned shift = 16 * i;
    // The sign bit of each byte is set from 0x80 up, so the raw bytes' mask adds those.
    masks.blank |= static_cast<std::uint64_t>(
                       static_cast<std::uint16_t>(_mm_movemask_epi8(blank) | _mm_movemask_epi8(bytes)))
                   << shift;
    // Widened to 64 bits before the shift, which reaches 48: byte 3 of round 2 lands on bit 35.
    masks.line_feed |= static_cast<std::uint64_t>(
                           static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed))))
                       << shift;
    masks.hash |=
        static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, hash))))
        << shift;
  }
  return masks;
}

#else

BlockMasks classify_block(const unsigned char* at) noexcept {
  return classify_block_bytewise(at);
}

#endif

}  // namespace vorn_elf::include_scan
