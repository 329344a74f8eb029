// A literal reference for lossy UTF-8 decoding, shared by the fuzz targets
// that check the project's own decoders: one U+FFFD for each maximal prefix
// of a well-formed sequence that cannot be completed, and for each byte that
// cannot start one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_fuzz {

using CodePoints = std::u32string;

inline constexpr char32_t kReplacement = 0xFFFD;

// Whether the first `count` bytes of a `length`-byte sequence can still be
// completed into a well-formed encoding: the code points their completions
// span must meet the range that this length encodes, outside the surrogates.
inline bool completable(std::string_view bytes, std::size_t count, std::size_t length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::uint32_t low = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    low <<= 6;
    if (i < count)
      low |= static_cast<unsigned char>(bytes[i]) & 0x3Fu;
  }
  const std::uint32_t high = low | ((1u << (6 * (length - count))) - 1);
  static constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  static constexpr std::uint32_t kMost[5] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  const std::uint32_t from = std::max(low, kLeast[length]);
  const std::uint32_t to = std::min(high, kMost[length]);
  if (from > to)
    return false;
  return !(from >= 0xD800 && to <= 0xDFFF);
}

// One U+FFFD for each maximal prefix of a well-formed sequence that is not
// itself complete, and for each byte that cannot start one.
inline CodePoints decode_reference(std::string_view bytes) {
  CodePoints out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += lead;
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (lead >= 0xC0 && lead < 0xE0)
      length = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
      length = 3;
    else if (lead >= 0xF0 && lead < 0xF8)
      length = 4;
    std::string_view rest = bytes.substr(i);
    if (length == 0 || !completable(rest, 1, length)) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t count = 1;
    while (count < length && count < rest.size() &&
           (static_cast<unsigned char>(rest[count]) & 0xC0) == 0x80 && completable(rest, count + 1, length)) {
      ++count;
    }
    if (count < length) {
      out += kReplacement;
    } else {
      char32_t code_point = lead & (0x7Fu >> length);
      for (std::size_t k = 1; k < length; ++k)
        code_point = (code_point << 6) | (static_cast<unsigned char>(rest[k]) & 0x3Fu);
      out += code_point;
    }
    i += count;
  }
  return out;
}

inline std::string encode(const CodePoints& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vorn_fuzz
