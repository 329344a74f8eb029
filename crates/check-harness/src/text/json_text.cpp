/*
 * Escapes text for the inside of a JSON string, appending to a string the caller owns; the
 * returning form wraps the appending one. The surrounding quotes are not added here.
 */
#include "text/json_text.hpp"

namespace check_harness {

std::string json_escape(std::string_view text) {
  std::string escaped;
  append_json_escaped(escaped, text);
  return escaped;
}

void append_json_escaped(std::string& escaped, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  escaped.reserve(escaped.size() + text.size());
  for (char c : text) {
    // Unsigned, since a negative char from a UTF-8 sequence would otherwise pass the 0x20 test
    // below and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case 0x08:
        escaped += "\\b";
        break;
      case 0x09:
        escaped += "\\t";
        break;
      case 0x0A:
        escaped += "\\n";
        break;
      case 0x0C:
        escaped += "\\f";
        break;
      case 0x0D:
        escaped += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          escaped += "\\u00";
          escaped += kHex[byte >> 4];
          escaped += kHex[byte & 0xF];
        } else {
          escaped += c;
        }
    }
  }
}

}  // namespace check_harness
