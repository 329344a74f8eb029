// The out-of-line pieces of the debug texts, so that the header a case file
// includes stays small.
#include <charconv>
#include <cstdio>
#include <sstream>

#include "check_harness/addresses.hpp"
#include "check_harness/debug_text.hpp"

namespace check_harness::detail {
namespace {

// Encodes one code point in one to four bytes: the lead byte holds the top bits, each following
// byte six more. U+20AC becomes E2 82 AC. Nothing is validated here, so callers filter with
// is_scalar_value() first.
void append_utf8(std::string& text, char32_t code_point) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_scalar_value(char32_t code_point) {
  return code_point < 0xD800 || (code_point > 0xDFFF && code_point <= 0x10FFFF);
}

// The text between the quotes that quote() adds.
void append_escaped(std::string& result, std::string_view text) {
  // Relies on quote() adding exactly one character at each end; a bare pair of quotes appends
  // nothing.
  const std::string quoted = quote(text);
  result.append(quoted, 1, quoted.size() - 2);
}

// Code points quoted as UTF-8; one that is no Unicode scalar value (a lone
// surrogate, a value past U+10FFFF) shows as its number, never as invalid text.
std::string code_points_text(std::string_view prefix, const char32_t* begin, const char32_t* end) {
  std::string result(prefix);
  result += '"';
  std::string valid;
  for (const char32_t* at = begin; at != end; ++at) {
    if (is_scalar_value(*at)) {
      append_utf8(valid, *at);
      continue;
    }
    append_escaped(result, valid);
    valid.clear();
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(*at));
    result += escaped;
  }
  append_escaped(result, valid);
  return result + '"';
}

std::string quoted_character(std::string inner) {
  // The inner text was escaped for double quotes. Between single quotes it is the other way round:
  // a double quote needs no backslash and a single quote does.
  if (inner == "\\\"")
    inner = "\"";
  else if (inner == "'")
    inner = "\\'";
  return "'" + inner + "'";
}

}  // namespace

std::string character_text(char32_t character) {
  const std::string text = code_points_text("", &character, &character + 1);
  return quoted_character(text.substr(1, text.size() - 2));
}

std::string character_text(char character) {
  std::string inner;
  // The explicit length of one keeps a zero character from being read as the end of the text.
  append_escaped(inner, std::string_view(&character, 1));
  return quoted_character(inner);
}

template <class Float>
std::string shortest(Float value) {
  // Without a precision, to_chars writes the fewest digits that read back as the same value. Each
  // type therefore needs its own instantiation: 0.1f shows as 0.1, but widened to double it would
  // show as 0.10000000149011612. No terminator is written, so result.ptr marks the end.
  char digits[64];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

std::string floating_text(double value) {
  return shortest(value);
}
std::string floating_text(float value) {
  return shortest(value);
}
std::string floating_text(long double value) {
  return shortest(value);
}

std::string address_text(const volatile void* address) {
  if (address == nullptr)
    return "nullptr";
  // Room for "0x", two digits per pointer byte and the terminator: 19 characters with 8-byte
  // pointers.
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "0x%jx",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

// The bytes appear in memory order, padding included: 01 ff gives "<2-byte object: 01 ff>", and
// size 0 gives "<0-byte object>".
std::string object_bytes_text(const void* object, std::size_t size) {
  std::string text = "<" + std::to_string(size) + "-byte object";
  const auto* bytes = static_cast<const unsigned char*>(object);
  for (std::size_t index = 0; index < size; ++index) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(bytes[index]));
    text += index == 0 ? ": " : " ";
    text += hex;
  }
  return text + ">";
}

std::string utf8_text(std::u8string_view text) {
  return "u8" + quote(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string utf16_text(std::u16string_view text) {
  std::u32string code_points;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char16_t unit = text[index];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A high surrogate followed by a low one forms a single code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. The bounds check comes first, so a high surrogate at the end
    // is never paired. An unpaired half passes through unchanged and is shown as its number.
    if (high && index + 1 < text.size() && text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
      code_points += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[index + 1] - 0xDC00));
      ++index;
    } else {
      code_points += static_cast<char32_t>(unit);
    }
  }
  return code_points_text("u", code_points.data(), code_points.data() + code_points.size());
}

std::string utf32_text(std::u32string_view text) {
  return code_points_text("U", text.data(), text.data() + text.size());
}

std::string wide_text(std::wstring_view text) {
  // Each wchar_t is taken as a whole code point; surrogate pairs are not joined here as they are
  // in utf16_text().
  std::u32string code_points;
  for (const wchar_t unit : text)
    code_points += static_cast<char32_t>(unit);
  return code_points_text("L", code_points.data(), code_points.data() + code_points.size());
}

// The value arrives untyped, so `write` must cast it back to the type the caller passed.
std::string streamed_text(void (*write)(std::ostream&, const void*), const void* value) {
  std::ostringstream out;
  write(out, value);
  return std::move(out).str();
}

}  // namespace check_harness::detail

namespace check_harness {

std::string Address::debug() const {
  return detail::address_text(value);
}

}  // namespace check_harness
