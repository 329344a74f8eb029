/*
 * Checks, repairs and quotes byte strings that may not be UTF-8. next_utf8 judges one sequence at
 * a position, and the three functions after it walk the text by its answers: is_valid_utf8 stops
 * at the first bad one, utf8_lossy substitutes for it, and quote writes it as hex escapes.
 */
#include "text/text.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "check_harness/debug_text.hpp"

namespace check_harness {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in_range(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

}  // namespace

// Needs position below text.size(). The length is at least 1 even for a bad sequence, so a loop
// that adds it always moves on.
Utf8Step next_utf8(std::string_view text, std::size_t position) {
  const auto lead = static_cast<std::uint8_t>(text[position]);
  if (lead < 0x80)
    return {1, true};

  // The second byte's range depends on the lead so that overlong forms,
  // surrogates and values above U+10FFFF are rejected as early as possible.
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    second_low = 0xA0;
  } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    second_high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    second_low = 0x90;
  } else if (in_range(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    second_high = 0x8F;
  } else {
    // 0x80 to 0xBF cannot lead a sequence, 0xC0 and 0xC1 would only start overlong forms, and 0xF5
    // upwards lies beyond U+10FFFF.
    return {1, false};
  }

  // On failure the length counts only the bytes that fitted, so the offending byte is read again
  // as a possible lead: E2 82 41 gives length 2, and the 41 is then kept as A.
  for (std::size_t offset = 1; offset < length; ++offset) {
    if (position + offset >= text.size())
      return {offset, false};
    const auto byte = static_cast<std::uint8_t>(text[position + offset]);
    const bool fits = offset == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!fits)
      return {offset, false};
  }
  return {length, true};
}

bool is_valid_utf8(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    if (static_cast<std::uint8_t>(text[position]) < 0x80) {
      ++position;
      continue;
    }
    const Utf8Step step = next_utf8(text, position);
    if (!step.valid)
      return false;
    position += step.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text))
    return std::string(text);
  std::string result;
  // A replacement takes three bytes, so a single bad byte makes the result longer than the text;
  // the 16 spare bytes absorb a few of these.
  result.reserve(text.size() + 16);
  std::size_t position = 0;
  while (position < text.size()) {
    const Utf8Step step = next_utf8(text, position);
    if (step.valid) {
      result.append(text.substr(position, step.length));
    } else {
      result.append(kReplacement);
    }
    position += step.length;
  }
  return result;
}

namespace detail {

std::string quote(std::string_view text) {
  std::string result = "\"";
  result.reserve(text.size() + 2);
  std::size_t position = 0;
  while (position < text.size()) {
    const char character = text[position];
    const auto byte = static_cast<std::uint8_t>(character);
    if (byte >= 0x80) {
      const Utf8Step step = next_utf8(text, position);
      if (step.valid) {
        result.append(text.substr(position, step.length));
        position += step.length;
      } else {
        // Escapes only this byte and steps by one, not by step.length: the rest of a cut-off
        // sequence fails on its own in the next rounds, so E2 82 becomes \xe2\x82 and no byte is
        // lost.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
        result += escaped;
        ++position;
      }
      continue;
    }
    switch (character) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\0':
        result += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[10];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
          result += escaped;
        } else {
          result += character;
        }
    }
    ++position;
  }
  result += '"';
  return result;
}

}  // namespace detail

}  // namespace check_harness
