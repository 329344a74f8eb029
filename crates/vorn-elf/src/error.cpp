// ElfError: construction, access and the one-line debug text.
//
// Debug text escaping: inside a quoted payload a double quote and a backslash
// are preceded by a backslash; tab, line feed and carriage return are written
// \t, \n and \r; every other control character (U+0000 to U+001F and U+007F)
// is written \u{h} with its code in lower-case hexadecimal without leading
// zeros, e.g. ESC as \u{1b}. Every other byte is copied unchanged.
#include <charconv>
#include <cstring>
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

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// Copies `text` to `at` and returns the end.
char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

LinkMessage::LinkMessage(LinkMessage&& other) noexcept
    : text_(std::move(other.text_)),
      value_(other.value_),
      relocation_(other.relocation_),
      form_(other.form_) {
  // The text is written again if asked for: moving never waits on a writer.
  if (other.written_.load(std::memory_order_acquire) == kWritten) {
    std::memcpy(characters_, other.characters_, other.size_);
    size_ = other.size_;
    written_.store(kWritten, std::memory_order_relaxed);
  }
}

LinkMessage& LinkMessage::operator=(LinkMessage&& other) noexcept {
  if (this != &other) {
    text_ = std::move(other.text_);
    value_ = other.value_;
    relocation_ = other.relocation_;
    form_ = other.form_;
    const bool written = other.written_.load(std::memory_order_acquire) == kWritten;
    if (written) {
      std::memcpy(characters_, other.characters_, other.size_);
      size_ = other.size_;
    }
    written_.store(written ? kWritten : kNotWritten, std::memory_order_release);
  }
  return *this;
}

std::string_view LinkMessage::text() const noexcept {
  switch (form_) {
    case Form::Text:
      return text_;
    case Form::OutsideSection:
      return "relocation outside section";
    case Form::Unrepresentable:
    case Form::UnknownRelocation:
      break;
  }
  // The first reader writes the text; a reader that comes while it does
  // waits for it, and every later one finds it written.
  std::uint8_t state = written_.load(std::memory_order_acquire);
  while (state != kWritten) {
    if (state == kNotWritten && written_.compare_exchange_strong(state, kWriting, std::memory_order_acquire,
                                                                 std::memory_order_acquire))
      return write_out();
    if (state == kWriting) {
      written_.wait(kWriting, std::memory_order_acquire);
      state = written_.load(std::memory_order_acquire);
    }
  }
  return {characters_, size_};
}

std::string_view LinkMessage::write_out() const noexcept {
  char* at = characters_;
  if (form_ == Form::Unrepresentable) {
    at = put(at, "unrepresentable relocation type ");
    at = std::to_chars(at, characters_ + kLongest, relocation_).ptr;
    at = put(at, " value 0x");
    at = std::to_chars(at, characters_ + kLongest, value_, 16).ptr;
  } else {
    at = put(at, "unknown Ostrel relocation ");
    at = std::to_chars(at, characters_ + kLongest, relocation_).ptr;
  }
  size_ = static_cast<std::uint8_t>(at - characters_);
  written_.store(kWritten, std::memory_order_release);
  written_.notify_all();
  return {characters_, size_};
}

ElfError::ElfError(std::error_code io_error) : payload_(io_error) {}

ElfError::ElfError(Payload payload) noexcept : payload_(std::move(payload)) {}

ElfError ElfError::link(std::string message) {
  return ElfError(Payload(std::in_place_index<4>, std::move(message)));
}

ElfError ElfError::outside_section() noexcept {
  return ElfError(Payload(std::in_place_index<4>, LinkMessage::Form::OutsideSection, 0, 0));
}

ElfError ElfError::unrepresentable(std::uint32_t relocation, std::uint64_t value) noexcept {
  return ElfError(Payload(std::in_place_index<4>, LinkMessage::Form::Unrepresentable, relocation, value));
}

ElfError ElfError::unknown_relocation(std::uint32_t relocation) noexcept {
  return ElfError(Payload(std::in_place_index<4>, LinkMessage::Form::UnknownRelocation, relocation, 0));
}

ElfError ElfError::tool(std::string message) {
  return ElfError(Payload(std::in_place_index<3>, ToolPayload{std::move(message)}));
}

ElfError ElfError::object(const char* description) {
  return ElfError(Payload(std::in_place_index<1>, ObjectPayload{description}));
}

ElfError ElfError::json(JsonError error) {
  return ElfError(Payload(std::in_place_index<2>, std::make_unique<JsonError>(std::move(error))));
}

ElfError::ElfError(ElfError&&) noexcept = default;
ElfError& ElfError::operator=(ElfError&&) noexcept = default;
ElfError::~ElfError() = default;

// The variant's alternatives are declared in kind order, so the index is the kind.
ElfError::Kind ElfError::kind() const noexcept {
  return static_cast<Kind>(payload_.index());
}

std::string_view ElfError::message() const noexcept {
  if (const auto* tool = std::get_if<ToolPayload>(&payload_))
    return tool->message;
  if (const auto* link = std::get_if<LinkMessage>(&payload_))
    return link->text();
  return {};
}

std::error_code ElfError::io_error() const noexcept {
  if (const auto* code = std::get_if<std::error_code>(&payload_))
    return *code;
  return {};
}

const char* ElfError::object_description() const noexcept {
  if (const auto* object = std::get_if<ObjectPayload>(&payload_))
    return object->description;
  return nullptr;
}

const JsonError* ElfError::json_error() const noexcept {
  if (const auto* json = std::get_if<std::unique_ptr<JsonError>>(&payload_))
    return json->get();
  return nullptr;
}

std::string ElfError::debug() const {
  std::string out;
  std::visit(Overloaded{
                 [&](const std::error_code& code) {
                   out = "Io(";
                   out += std::to_string(code.value());
                   out += ", ";
                   append_quoted(out, code.message());
                 },
                 [&](const ObjectPayload& object) {
                   out = "Object(";
                   append_quoted(out, object.description != nullptr ? object.description : "");
                 },
                 [&](const std::unique_ptr<JsonError>& json) {
                   // Only a moved-from error can hold no reader error; show it as an empty one.
                   static const JsonError empty;
                   const JsonError& error = json ? *json : empty;
                   out = "Json(";
                   append_quoted(out, error.message);
                   out += ", line ";
                   out += std::to_string(error.line);
                   out += ", column ";
                   out += std::to_string(error.column);
                 },
                 [&](const ToolPayload& tool) {
                   out = "Tool(";
                   append_quoted(out, tool.message);
                 },
                 [&](const LinkMessage& link) {
                   out = "Link(";
                   append_quoted(out, link.text());
                 },
             },
             payload_);
  out += ')';
  return out;
}

}  // namespace vorn_elf
