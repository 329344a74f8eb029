#include "include_scan.hpp"

#include <cstring>

#include "directive_line.hpp"

namespace vorn_elf::include_scan {
namespace {

// Bytes that may belong to white space: the ASCII white space characters
// (LF among them) and every byte from 0x80 up, since the multi-byte white
// space characters are told apart only by the recogniser.
constexpr bool is_blank_byte(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte >= 0x80;
}

// Whether only bytes that may be blank stand between the last line start and
// `at`. Only a filter: a '#' that fails it cannot begin its line's text, and
// the recogniser decides every line that passes.
bool follows_line_start(const unsigned char* data, std::size_t at) {
  while (at > 0 && data[at - 1] != '\n' && is_blank_byte(data[at - 1]))
    --at;
  return at == 0 || data[at - 1] == '\n';
}

}  // namespace

std::optional<std::string> directive_name(std::string_view line) {
  DirectiveLine recogniser;
  recogniser.feed(line);
  return recogniser.finish();
}

std::optional<std::string> next_include(std::string_view content, std::size_t& position) {
  const auto* const data = reinterpret_cast<const unsigned char*>(content.data());
  const std::size_t size = content.size();
  std::size_t at = position;
  while (at < size) {
    // A directive's line holds a '#', so text without one is passed over at
    // the speed of a byte search. Most '#' (immediates, comments) have a
    // byte before them on their line that is no blank, which settles them
    // at once; only a '#' that may begin its line's text is read further.
    const auto* found = static_cast<const unsigned char*>(std::memchr(data + at, '#', size - at));
    if (found == nullptr)
      break;
    const std::size_t hash = static_cast<std::size_t>(found - data);
    at = hash + 1;
    if (!follows_line_start(data, hash))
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
