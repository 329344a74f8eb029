// ElfError: construction, access, and the message and debug texts, which are
// written only when asked for.
//
// Debug text escaping: inside a quoted payload a double quote and a backslash
// are preceded by a backslash; tab, line feed and carriage return are written
// \t, \n and \r; every other control character (U+0000 to U+001F and U+007F)
// is written \u{h} with its code in lower-case hexadecimal without leading
// zeros, e.g. ESC as \u{1b}. Every other byte is copied unchanged.
#include <charconv>
#include <string>
#include <utility>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {
namespace {

// Works byte by byte, so a multi-byte UTF-8 sequence reaches the output through the last branch
// unchanged, one byte at a time.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // Where plain char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test
    // below; the unsigned copy keeps them out of the escape branch.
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
          // Two digits are enough because the largest code that gets here is 0x7F. to_chars writes
          // no terminator, so the end pointer bounds the append: byte 0x1B gives "1b" and byte
          // 0x01 gives "1".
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

// The buffer fits the bases used here: a 64-bit value takes at most 20 decimal or 16 hexadecimal
// digits. A base such as 2 would need up to 64, and the result's error code is not looked at.
template <class Number>
void append_number(std::string& out, Number number, int base) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number, base).ptr);
}

}  // namespace

// The path starts out empty; at_path fills it in once a caller that knows the file handles the
// error.
ElfError::ElfError(std::error_code io_error) noexcept
    : ElfError(Kind::Io, Payload(std::in_place_index<kCode>, Io{io_error, {}})) {}

// A failure that compares above UnknownRelocation is stored as UnknownRelocation, so message()
// finds a matching case for it. Type and value are both marked present, even when they are 0.
ElfError::ElfError(RelocationFailure failure, std::uint32_t relocation, std::uint64_t value) noexcept
    : kind_(Kind::Link),
      payload_(std::in_place_index<kRelocation>,
               Relocation{.failure = failure <= RelocationFailure::UnknownRelocation
                                         ? failure
                                         : RelocationFailure::UnknownRelocation,
                          .has_type = true,
                          .has_value = true,
                          .type = relocation,
                          .value = value}) {}

ElfError ElfError::link(std::string message) {
  return {Kind::Link, Payload(std::in_place_index<kText>, std::move(message))};
}

ElfError ElfError::tool(std::string message) {
  return {Kind::Tool, Payload(std::in_place_index<kText>, std::move(message))};
}

// Only the pointer is kept, which is why this cannot throw; the text must outlive the error, as a
// string literal does.
ElfError ElfError::object(const char* description) noexcept {
  return {Kind::Object, Payload(std::in_place_index<kDescription>, description)};
}

// The reader error lives on the heap and is owned by the payload, so moving the error away leaves
// a null pointer behind, which json_error() and debug() allow for.
ElfError ElfError::json(JsonError json) {
  return {Kind::Json, Payload(std::in_place_index<kJson>, std::make_unique<JsonError>(std::move(json)))};
}

ElfError ElfError::outside_section() noexcept {
  return {Kind::Link, Payload(std::in_place_index<kRelocation>,
                              Relocation{.failure = RelocationFailure::OutsideSection})};
}

ElfError ElfError::outside_section(std::size_t offset) noexcept {
  return outside_section().at_offset(offset);
}

ElfError ElfError::unrepresentable(std::uint32_t relocation, std::uint64_t value) noexcept {
  return {RelocationFailure::Unrepresentable, relocation, value};
}

// The shared constructor marks a value as present, so the flag is cleared afterwards; value() then
// reports nothing instead of the placeholder 0.
ElfError ElfError::unknown_relocation(std::uint32_t relocation) noexcept {
  ElfError error(RelocationFailure::UnknownRelocation, relocation, 0);
  std::get<kRelocation>(error.payload_).has_value = false;
  return error;
}

// Callable only on an expiring error, which is moved on to the result. A payload without
// relocation details passes through unchanged, and a second call replaces the earlier offset.
ElfError ElfError::at_offset(std::size_t offset) && noexcept {
  if (auto* relocation = std::get_if<kRelocation>(&payload_)) {
    relocation->has_offset = true;
    relocation->offset = offset;
  }
  return std::move(*this);
}

// Has an effect only on an Io error, so a caller can add the path to whatever error it passes on
// without testing the kind first.
ElfError ElfError::at_path(std::filesystem::path path) && noexcept {
  if (auto* io = std::get_if<kCode>(&payload_))
    io->path = std::move(path);
  return std::move(*this);
}

ElfError ElfError::at_entry(std::size_t index) && noexcept {
  if (auto* relocation = std::get_if<kRelocation>(&payload_)) {
    relocation->has_entry = true;
    relocation->entry = index;
  }
  return std::move(*this);
}

// Io, Object and Json errors give an empty string; their details come from their own accessors.
// Offset and entry are not part of the text either.
std::string ElfError::message() const {
  if (const auto* text = std::get_if<kText>(&payload_))
    return *text;
  const auto* relocation = std::get_if<kRelocation>(&payload_);
  if (relocation == nullptr)
    return {};
  std::string out;
  switch (relocation->failure) {
    case RelocationFailure::OutsideSection:
      out = "relocation outside section";
      break;
    case RelocationFailure::Unrepresentable:
      // Type is written in decimal and value in hexadecimal: type 7 with value 511 reads
      // "unrepresentable relocation type 7 value 0x1ff".
      out = "unrepresentable relocation type ";
      append_number(out, relocation->type, 10);
      out += " value 0x";
      append_number(out, relocation->value, 16);
      break;
    case RelocationFailure::UnknownRelocation:
      out = "unknown Ostrel relocation ";
      append_number(out, relocation->type, 10);
      break;
  }
  return out;
}

// For other kinds the result is a default code, which tests as no error, so it does not mean that
// the operation succeeded.
std::error_code ElfError::io_error() const noexcept {
  const auto* io = std::get_if<kCode>(&payload_);
  return io != nullptr ? io->code : std::error_code();
}

// The shared empty path lets this return a reference for every kind; for an Io error the reference
// is into the error itself and lasts no longer than it.
const std::filesystem::path& ElfError::path() const noexcept {
  static const std::filesystem::path kNone;
  const auto* io = std::get_if<kCode>(&payload_);
  return io != nullptr ? io->path : kNone;
}

const char* ElfError::object_description() const noexcept {
  const auto* description = std::get_if<kDescription>(&payload_);
  return description != nullptr ? *description : nullptr;
}

const JsonError* ElfError::json_error() const noexcept {
  const auto* json = std::get_if<kJson>(&payload_);
  return json != nullptr ? json->get() : nullptr;
}

// A Link error built from plain text has no relocation details, so the kind alone does not promise
// a result here.
std::optional<ElfError::RelocationFailure> ElfError::relocation_failure() const noexcept {
  const auto* relocation = std::get_if<kRelocation>(&payload_);
  return relocation != nullptr ? std::optional(relocation->failure) : std::nullopt;
}

std::optional<std::uint32_t> ElfError::relocation_type() const noexcept {
  const auto* relocation = std::get_if<kRelocation>(&payload_);
  // The flag, not the number, decides presence, so relocation type 0 is still reported.
  return relocation != nullptr && relocation->has_type ? std::optional(relocation->type) : std::nullopt;
}

std::optional<std::uint64_t> ElfError::value() const noexcept {
  const auto* relocation = std::get_if<kRelocation>(&payload_);
  return relocation != nullptr && relocation->has_value ? std::optional(relocation->value) : std::nullopt;
}

std::optional<std::size_t> ElfError::offset() const noexcept {
  const auto* relocation = std::get_if<kRelocation>(&payload_);
  return relocation != nullptr && relocation->has_offset ? std::optional(relocation->offset) : std::nullopt;
}

std::optional<std::size_t> ElfError::entry() const noexcept {
  const auto* relocation = std::get_if<kRelocation>(&payload_);
  return relocation != nullptr && relocation->has_entry ? std::optional(relocation->entry) : std::nullopt;
}

// The kind picks the prefix by its numeric value, so this table must stay in the order of the Kind
// enumerators; the payload's alternative picks what follows.
std::string ElfError::debug() const {
  static constexpr const char* kNames[] = {"Io(", "Object(", "Json(", "Tool(", "Link("};
  std::string out = kNames[static_cast<int>(kind_)];
  switch (payload_.index()) {
    case kCode: {
      // The path is left out, so two Io errors with the same code on different files print the
      // same.
      const std::error_code code = io_error();
      out += std::to_string(code.value());
      out += ", ";
      append_quoted(out, code.message());
      break;
    }
    case kDescription:
      append_quoted(out, object_description() != nullptr ? object_description() : "");
      break;
    case kJson: {
      // Only a moved-from error holds no reader error; show it as an empty one.
      static const JsonError empty;
      const JsonError& error = json_error() != nullptr ? *json_error() : empty;
      append_quoted(out, error.message);
      out += ", line ";
      out += std::to_string(error.line);
      out += ", column ";
      out += std::to_string(error.column);
      break;
    }
    // Text and relocation payloads are the ones message() can put into words, so both print as a
    // single quoted string.
    default:
      append_quoted(out, message());
      break;
  }
  out += ')';
  return out;
}

}  // namespace vorn_elf
