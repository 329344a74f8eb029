#include "include_scan.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vorn_elf::include_scan {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The Unicode White_Space property, in full.
constexpr char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// Bytes that may belong to white space: the ASCII white space characters
// (LF among them) and every byte from 0x80 up, since the multi-byte white
// space characters are told apart only when a candidate line is decoded.
constexpr bool is_blank_byte(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte >= 0x80;
}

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

namespace {

// Drops leading white space code points.
std::string_view trim_front(std::string_view text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) {
      if (!is_blank_byte(byte))
        break;
      text.remove_prefix(1);
      continue;
    }
    const Decoded next = decode_one(text);
    if (!is_white_space(next.code_point))
      break;
    text.remove_prefix(next.length);
  }
  return text;
}

// Written out rather than left to starts_with, which calls memcmp on every
// candidate line.
bool consume(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != prefix[i])
      return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

// Whether only blank bytes stand between the last line start and `at`.
bool follows_line_start(const unsigned char* data, std::size_t at) {
  while (at > 0 && data[at - 1] != '\n' && is_blank_byte(data[at - 1]))
    --at;
  return at == 0 || data[at - 1] == '\n';
}

// A quick look past a line's first '#' that settles most lines without
// finding their end: ASCII blanks, then "include". A byte from 0x80 up may be
// white space, so it leaves the line to the full reading.
bool may_follow_hash(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] != '\n' && is_blank_byte(static_cast<unsigned char>(rest[i]))) {
    if (static_cast<unsigned char>(rest[i]) >= 0x80)
      return true;
    ++i;
  }
  rest.remove_prefix(i);
  return consume(rest, "include");
}

}  // namespace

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

std::optional<std::string> directive_name(std::string_view line) {
  // Trailing white space is not trimmed: it cannot hold the closing quote,
  // and nothing after that quote matters.
  std::string_view rest = trim_front(line);
  if (!consume(rest, "#"))
    return std::nullopt;
  rest = trim_front(rest);
  if (!consume(rest, "include"))
    return std::nullopt;
  rest = trim_front(rest);
  if (!consume(rest, "\""))
    return std::nullopt;
  const std::size_t closing = rest.find('"');
  if (closing == std::string_view::npos)
    return std::nullopt;
  return decode_utf8_lossy(rest.substr(0, closing));
}

std::optional<std::string> next_include(std::string_view content, std::size_t& position) {
  const auto* const data = reinterpret_cast<const unsigned char*>(content.data());
  const std::size_t size = content.size();
  std::size_t at = position;
  while (at < size) {
    // A directive's line holds a '#', so text without one is passed over at
    // the speed of a byte search. Most '#' (immediates, comments) have a
    // byte before them on their line that is no blank, which settles them
    // at once; only a '#' that begins its line's text is read further.
    const auto* found = static_cast<const unsigned char*>(std::memchr(data + at, '#', size - at));
    if (found == nullptr)
      break;
    const std::size_t hash = static_cast<std::size_t>(found - data);
    at = hash + 1;
    if (!follows_line_start(data, hash) || !may_follow_hash(content.substr(hash + 1)))
      continue;
    std::size_t line_start = hash;
    while (line_start > 0 && data[line_start - 1] != '\n')
      --line_start;
    const auto* line_end = static_cast<const char*>(std::memchr(content.data() + hash, '\n', size - hash));
    const std::size_t line_stop =
        line_end == nullptr ? size : static_cast<std::size_t>(line_end - content.data());
    std::string_view line = content.substr(line_start, line_stop - line_start);
    // The CR of a CR LF pair belongs to the line end, not the line.
    if (line_end != nullptr && line.ends_with('\r'))
      line.remove_suffix(1);
    if (auto name = directive_name(line)) {
      position = line_end == nullptr ? size : line_stop + 1;
      return name;
    }
    // The rest of a line that is no directive holds none either.
    if (line_end == nullptr)
      break;
    at = line_stop + 1;
  }
  position = size;
  return std::nullopt;
}

}  // namespace vorn_elf::include_scan
