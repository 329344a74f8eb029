#include "text/xml_text.hpp"

#include "text/text.hpp"

namespace check_harness {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string xml_characters(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string result;
  result.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      result += kReplacement;
    } else if (byte == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(valid[i + 2]) & 0xFE) == 0xBE) {
      // U+FFFE and U+FFFF; in valid UTF-8 0xEF only ever starts a sequence.
      result += kReplacement;
      i += 2;
    } else {
      result += valid[i];
    }
  }
  return result;
}

std::string xml_attribute(std::string_view text) {
  const std::string allowed = xml_characters(text);
  std::string result;
  result.reserve(allowed.size());
  for (char c : allowed) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&apos;";
        break;
      case '\t':
        result += "&#x9;";
        break;
      case '\n':
        result += "&#xA;";
        break;
      case '\r':
        result += "&#xD;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

std::string xml_cdata(std::string_view text) {
  const std::string body = xml_characters(text);
  std::string out = "<![CDATA[";
  out.reserve(body.size() + 32);
  // Where a section opened here begins while nothing has been written into
  // it: ending it again would leave an empty section, dropped instead. Only
  // sections this function opened count; the text itself may hold
  // "<![CDATA[" and is never taken for markup.
  std::size_t empty_section_at = std::string::npos;
  const auto end_section_with = [&](std::string_view between) {
    if (empty_section_at != std::string::npos) {
      out.resize(empty_section_at);
    } else {
      out += "]]>";
    }
    out += between;
    empty_section_at = out.size();
    out += "<![CDATA[";
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // A parser turns a raw carriage return, even inside CDATA, into a line
    // feed; as a reference it reads back as itself. Line feeds go the same
    // way, so that a line ending reads back whole.
    if (c == '\n' || c == '\r') {
      end_section_with(c == '\n' ? "&#xA;" : "&#xD;");
      continue;
    }
    // "]]>" would end the section, and "<?" starts a processing instruction
    // for some readers: each is split across two sections.
    const bool ends_section = c == '>' && i >= 2 && body[i - 2] == ']' && body[i - 1] == ']';
    const bool starts_instruction = c == '?' && i >= 1 && body[i - 1] == '<';
    if (ends_section || starts_instruction)
      end_section_with("");
    out += c;
    empty_section_at = std::string::npos;
  }
  return out + "]]>";
}

}  // namespace check_harness
