#include "utf8_text.hpp"

#include <algorithm>
#include <iterator>

namespace vorn_elf::include_scan {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The Unicode White_Space property, in full.
constexpr char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

constexpr bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

// The maximal subpart of an ill-formed sequence is the longest prefix that
// could still begin a well-formed sequence, at least one byte.
Decoded decode_one(std::string_view bytes) noexcept {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  // The allowed range of the second byte narrows for some leads, which rules
  // out overlong forms, surrogates and code points above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size())
      return {kReplacement, i};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (i == 1 ? (byte < low || byte > high) : !is_continuation(byte))
      return {kReplacement, i};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, length};
}

bool is_white_space(char32_t code_point) noexcept {
  return std::find(std::begin(kWhiteSpace), std::end(kWhiteSpace), code_point) != std::end(kWhiteSpace);
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded next = decode_one(bytes);
    if (next.code_point == kReplacement) {
      out += kReplacementUtf8;
    } else {
      out.append(bytes.data(), next.length);
    }
    bytes.remove_prefix(next.length);
  }
  return out;
}

}  // namespace vorn_elf::include_scan
