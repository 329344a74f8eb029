#include "include_scan.hpp"

#include <cstdint>
#include <cstring>

namespace vorn_elf::include_scan {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

constexpr bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the sequence that starts at bytes[0] (bytes is not empty). An
// ill-formed sequence yields U+FFFD over its maximal subpart: the longest
// prefix that could still begin a well-formed sequence, at least one byte.
Decoded decode_one(std::string_view bytes) {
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

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Drops leading white space code points.
std::string_view trim_front(std::string_view text) {
  while (!text.empty()) {
    const Decoded next = decode_one(text);
    if (!is_white_space(next.code_point))
      break;
    text.remove_prefix(next.length);
  }
  return text;
}

bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix))
    return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

bool is_white_space(char32_t code_point) noexcept {
  switch (code_point) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return (code_point >= 0x09 && code_point <= 0x0D) || (code_point >= 0x2000 && code_point <= 0x200A);
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded next = decode_one(bytes);
    if (next.code_point == kReplacement) {
      append_utf8(out, kReplacement);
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
  const char* const begin = content.data();
  const char* const end = begin + content.size();
  while (position < content.size()) {
    const char* line_start = begin + position;
    // A directive's line holds a '#', so a run of lines without one is passed
    // over in a single search.
    const auto* hash = static_cast<const char*>(std::memchr(line_start, '#', end - line_start));
    if (hash == nullptr)
      break;
    if (const auto* previous_end = static_cast<const char*>(memrchr(line_start, '\n', hash - line_start))) {
      line_start = previous_end + 1;
    }
    const auto* line_end = static_cast<const char*>(std::memchr(hash, '\n', end - hash));
    position = line_end == nullptr ? content.size() : static_cast<std::size_t>(line_end - begin) + 1;
    std::string_view line(line_start, (line_end == nullptr ? end : line_end) - line_start);
    // The CR of a CR LF pair belongs to the line end, not the line.
    if (line_end != nullptr && line.ends_with('\r'))
      line.remove_suffix(1);
    if (auto name = directive_name(line))
      return name;
  }
  position = content.size();
  return std::nullopt;
}

}  // namespace vorn_elf::include_scan
