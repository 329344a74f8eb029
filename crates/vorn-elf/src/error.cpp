// ElfError: construction, access and the one-line debug text.
//
// Debug text escaping: inside a quoted payload a double quote and a backslash
// are preceded by a backslash; tab, line feed and carriage return are written
// \t, \n and \r; every other control character (U+0000 to U+001F and U+007F)
// is written \u{h} with its code in lower-case hexadecimal without leading
// zeros, e.g. ESC as \u{1b}. Every other byte is copied unchanged.
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char digits[2];
          auto end = std::to_chars(digits, digits + sizeof digits, byte, 16).ptr;
          out += "\\u{";
          out.append(digits, end);
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Copies `text` to `at` and returns the end.
char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

ElfError::ElfError(std::error_code io_error) : ElfError(Kind::Io, Held::Code) {
  new (&payload_.code) std::error_code(io_error);
}

ElfError ElfError::link(std::string message) {
  ElfError error(Kind::Link, Held::Text);
  new (&error.payload_.text) std::string(std::move(message));
  return error;
}

ElfError ElfError::tool(std::string message) {
  ElfError error(Kind::Tool, Held::Text);
  new (&error.payload_.text) std::string(std::move(message));
  return error;
}

ElfError ElfError::object(const char* description) {
  ElfError error(Kind::Object, Held::Description);
  error.payload_.description = description;
  return error;
}

ElfError ElfError::json(JsonError json) {
  // Allocated before the error exists, so that a failed allocation leaks nothing.
  auto* owned = new JsonError(std::move(json));
  ElfError error(Kind::Json, Held::Json);
  error.payload_.json = owned;
  return error;
}

ElfError::ElfError(ElfError&& other) noexcept
    : value_(other.value_), relocation_(other.relocation_), kind_(other.kind_), held_(other.held_) {
  take_payload(other);
}

ElfError& ElfError::operator=(ElfError&& other) noexcept {
  if (this != &other) {
    if (held_ >= Held::Json)
      release();
    value_ = other.value_;
    relocation_ = other.relocation_;
    kind_ = other.kind_;
    held_ = other.held_;
    written_.store(kNotWritten, std::memory_order_relaxed);
    take_payload(other);
  }
  return *this;
}

// Moves the payload of `other`, whose header this error has already copied,
// into this one's still empty payload.
void ElfError::take_payload(ElfError& other) noexcept {
  switch (held_) {
    case Held::OutsideSection:
      break;
    case Held::Unrepresentable:
    case Held::UnknownRelocation:
      // A written text comes along; an unwritten one is written again if
      // asked for, so moving never waits on a writer.
      if (other.written_.load(std::memory_order_acquire) == kWritten) {
        std::memcpy(payload_.relocation_text, other.payload_.relocation_text, other.size_);
        size_ = other.size_;
        written_.store(kWritten, std::memory_order_release);
      }
      break;
    case Held::Code:
      new (&payload_.code) std::error_code(other.payload_.code);
      break;
    case Held::Description:
      payload_.description = other.payload_.description;
      break;
    case Held::Json:
      payload_.json = std::exchange(other.payload_.json, nullptr);
      break;
    case Held::Text:
      new (&payload_.text) std::string(std::move(other.payload_.text));
      break;
  }
}

void ElfError::release() noexcept {
  if (held_ == Held::Json)
    delete payload_.json;
  else
    payload_.text.~basic_string();
}

std::string_view ElfError::message() const noexcept {
  switch (held_) {
    case Held::OutsideSection:
      return "relocation outside section";
    case Held::Unrepresentable:
    case Held::UnknownRelocation:
      return relocation_text();
    case Held::Text:
      return payload_.text;
    case Held::Code:
    case Held::Description:
    case Held::Json:
      break;
  }
  return {};
}

std::string_view ElfError::relocation_text() const noexcept {
  // The first reader writes the text; a reader that comes while it does
  // waits for it, and every later one finds it written.
  std::uint8_t state = written_.load(std::memory_order_acquire);
  while (state != kWritten) {
    if (state == kNotWritten && written_.compare_exchange_strong(state, kWriting, std::memory_order_acquire,
                                                                 std::memory_order_acquire))
      return write_relocation_text();
    if (state == kWriting) {
      written_.wait(kWriting, std::memory_order_acquire);
      state = written_.load(std::memory_order_acquire);
    }
  }
  return {payload_.relocation_text, size_};
}

std::string_view ElfError::write_relocation_text() const noexcept {
  char* const first = payload_.relocation_text;
  char* const last = first + kLongestRelocationText;
  char* at = first;
  if (held_ == Held::Unrepresentable) {
    at = put(at, "unrepresentable relocation type ");
    at = std::to_chars(at, last, relocation_).ptr;
    at = put(at, " value 0x");
    at = std::to_chars(at, last, value_, 16).ptr;
  } else {
    at = put(at, "unknown Ostrel relocation ");
    at = std::to_chars(at, last, relocation_).ptr;
  }
  size_ = static_cast<std::uint8_t>(at - first);
  written_.store(kWritten, std::memory_order_release);
  written_.notify_all();
  return {first, size_};
}

std::error_code ElfError::io_error() const noexcept {
  return held_ == Held::Code ? payload_.code : std::error_code();
}

const char* ElfError::object_description() const noexcept {
  return held_ == Held::Description ? payload_.description : nullptr;
}

const JsonError* ElfError::json_error() const noexcept {
  return held_ == Held::Json ? payload_.json : nullptr;
}

std::string ElfError::debug() const {
  static constexpr const char* kNames[] = {"Io(", "Object(", "Json(", "Tool(", "Link("};
  std::string out = kNames[static_cast<int>(kind_)];
  switch (held_) {
    case Held::Code:
      out += std::to_string(payload_.code.value());
      out += ", ";
      append_quoted(out, payload_.code.message());
      break;
    case Held::Description:
      append_quoted(out, payload_.description != nullptr ? payload_.description : "");
      break;
    case Held::Json: {
      // Only a moved-from error holds no reader error; show it as an empty one.
      static const JsonError empty;
      const JsonError& error = payload_.json != nullptr ? *payload_.json : empty;
      append_quoted(out, error.message);
      out += ", line ";
      out += std::to_string(error.line);
      out += ", column ";
      out += std::to_string(error.column);
      break;
    }
    case Held::OutsideSection:
    case Held::Unrepresentable:
    case Held::UnknownRelocation:
    case Held::Text:
      append_quoted(out, message());
      break;
  }
  out += ')';
  return out;
}

}  // namespace vorn_elf
