// Reading source bytes as UTF-8 for the directive scan: one code point at a
// time, with every maximal invalid subpart replaced by one U+FFFD, and the
// Unicode White_Space property.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn_elf::include_scan {

// One decoded code point and the bytes it took.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence that starts at bytes[0] (bytes is not empty). An
// ill-formed sequence yields U+FFFD over its maximal subpart; so does a
// well-begun sequence that `bytes` ends inside.
[[nodiscard]] Decoded decode_one(std::string_view bytes) noexcept;

// The length of a well-formed sequence with this lead byte: 1 for ASCII and
// for a byte that cannot lead a sequence.
[[nodiscard]] constexpr std::size_t sequence_length(unsigned char lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 1;
}

// The Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t code_point) noexcept;

// Decodes `bytes`, replacing each maximal invalid subpart with U+FFFD, and
// returns the result as well-formed UTF-8.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace vorn_elf::include_scan
