#include "text/xml_text.hpp"

#include "text/text.hpp"

namespace check_harness {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
    result.append(text, start, found - start);
    result += to;
    start = found + from.size();
  }
  result.append(text, start);
  text = std::move(result);
}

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
  std::string body = xml_characters(text);
  // The order matters: each step inserts section ends and starts that the
  // earlier steps must not see again.
  replace_all(body, "]]>", "]]]]><![CDATA[>");
  replace_all(body, "<?", "<]]><![CDATA[?");
  replace_all(body, "\n", "]]>&#xA;<![CDATA[");
  // A parser turns a raw carriage return, even inside CDATA, into a line
  // feed; as a reference it reads back as itself.
  replace_all(body, "\r", "]]>&#xD;<![CDATA[");
  replace_all(body, "<![CDATA[]]>", "");
  return "<![CDATA[" + body + "]]>";
}

}  // namespace check_harness
