#include "text/xml_text.hpp"

#include "text/text.hpp"

namespace check_harness {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Hands each byte of xml_characters(text) to `put`, without building the
// repaired text: valid runs come from the lossy decoding as whole sequences,
// so a code point never straddles two pieces.
template <class Put>
void for_each_xml_byte(std::string_view text, Put&& put) {
  for_each_utf8_lossy_piece(text, [&put](std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const auto byte = static_cast<unsigned char>(piece[i]);
      if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
        for (char r : kReplacement)
          put(r);
      } else if (byte == 0xEF && i + 2 < piece.size() && static_cast<unsigned char>(piece[i + 1]) == 0xBF &&
                 (static_cast<unsigned char>(piece[i + 2]) & 0xFE) == 0xBE) {
        // U+FFFE and U+FFFF; in valid UTF-8 0xEF only ever starts a sequence.
        for (char r : kReplacement)
          put(r);
        i += 2;
      } else {
        put(piece[i]);
      }
    }
  });
}

// Writes CDATA sections into `out` a character at a time. It remembers the
// two characters before, so the text is read once and never held again.
class CdataWriter {
 public:
  explicit CdataWriter(std::string& out) : out_(out) { out_ += "<![CDATA["; }

  void put(char c) {
    // A parser turns a raw carriage return, even inside CDATA, into a line
    // feed; as a reference it reads back as itself. Line feeds go the same
    // way, so that a line ending reads back whole.
    if (c == '\n' || c == '\r') {
      end_section_with(c == '\n' ? "&#xA;" : "&#xD;");
    } else {
      // "]]>" would end the section, and "<?" starts a processing
      // instruction for some readers: each is split across two sections.
      const bool ends_section = c == '>' && before_ == ']' && last_ == ']';
      const bool starts_instruction = c == '?' && last_ == '<';
      if (ends_section || starts_instruction)
        end_section_with("");
      out_ += c;
      empty_section_at_ = std::string::npos;
    }
    before_ = last_;
    last_ = c;
  }

  void finish() { out_ += "]]>"; }

 private:
  void end_section_with(std::string_view between) {
    if (empty_section_at_ != std::string::npos) {
      out_.resize(empty_section_at_);
    } else {
      out_ += "]]>";
    }
    out_ += between;
    empty_section_at_ = out_.size();
    out_ += "<![CDATA[";
  }

  std::string& out_;
  // Where a section opened here begins while nothing has been written into
  // it: ending it again would leave an empty section, dropped instead. Only
  // sections this writer opened count; the text itself may hold "<![CDATA["
  // and is never taken for markup.
  std::size_t empty_section_at_ = std::string::npos;
  char before_ = '\0';
  char last_ = '\0';
};

// At least the size of the CDATA form of `text`, from one cheap pass: what
// each byte can grow to at most. Reserving it keeps a huge output from
// being copied as its form grows; pages reserved and never written cost
// nothing.
std::size_t cdata_size_bound(std::string_view text) {
  std::size_t bound = text.size() + 12;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r')
      bound += 17;  // "]]>&#xA;<![CDATA[" in place of the byte
    else if (byte == '>' || byte == '?')
      bound += 12;  // "]]><![CDATA[" before it
    else if (byte < 0x20 || byte >= 0x80)
      bound += 2;  // U+FFFD, 3 bytes, in place of one byte
  }
  return bound;
}

}  // namespace

std::string xml_characters(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for_each_xml_byte(text, [&result](char c) { result += c; });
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

void append_xml_cdata(std::string& out, std::string_view text) {
  out.reserve(out.size() + cdata_size_bound(text));
  CdataWriter writer(out);
  for_each_xml_byte(text, [&writer](char c) { writer.put(c); });
  writer.finish();
}

std::string xml_cdata(std::string_view text) {
  std::string out;
  append_xml_cdata(out, text);
  return out;
}

}  // namespace check_harness
