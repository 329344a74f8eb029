// Object-image routines for the Vorn processor family: relocation patching of a
// section image, power-of-two alignment, and the local source fingerprint.
//
// Every operation returns a Result: its value, or an ElfError. No operation
// throws across this interface, none aborts on any input, and a failed call
// leaves every caller-owned buffer, digest and set exactly as it was (the one
// documented exception is hash_local_source, whose digest must be discarded
// after a failure).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>

namespace vorn_elf {

// The JSON reader's error value. No operation of this library reads JSON yet;
// the kind exists so that tool-chain code built on the library can carry one.
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
};

// A Link error's message. The library's own relocation messages are kept as
// their numbers and written out the first time they are read, so that making
// such an error allocates nothing and costs about as much as a success; any
// other text is owned as a string.
class LinkMessage {
 public:
  enum class Form : std::uint8_t { Text, OutsideSection, Unrepresentable, UnknownRelocation };

  explicit LinkMessage(std::string text) noexcept : text_(std::move(text)) {}
  LinkMessage(Form form, std::uint32_t relocation, std::uint64_t value) noexcept
      : value_(value), relocation_(relocation), form_(form) {}
  LinkMessage(LinkMessage&& other) noexcept;
  LinkMessage& operator=(LinkMessage&& other) noexcept;
  LinkMessage(const LinkMessage&) = delete;
  LinkMessage& operator=(const LinkMessage&) = delete;
  ~LinkMessage() = default;

  // Safe to call from several threads at once, like any const member.
  std::string_view text() const noexcept;

 private:
  enum Written : std::uint8_t { kNotWritten, kWriting, kWritten };
  // "unrepresentable relocation type 4294967295 value 0xffffffffffffffff"
  static constexpr std::size_t kLongest = 67;

  std::string_view write_out() const noexcept;

  std::string text_;
  std::uint64_t value_ = 0;
  std::uint32_t relocation_ = 0;
  Form form_ = Form::Text;
  mutable std::atomic<std::uint8_t> written_{kNotWritten};
  mutable std::uint8_t size_ = 0;
  mutable char characters_[kLongest];
};

class ElfError {
 public:
  enum class Kind : std::uint8_t { Io = 0, Object = 1, Json = 2, Tool = 3, Link = 4 };

  ElfError(std::error_code io_error);  // NOLINT(google-explicit-constructor): Io errors convert implicitly
  static ElfError link(std::string message);
  static ElfError tool(std::string message);
  static ElfError object(const char* description);  // static text, not owned
  static ElfError json(JsonError error);

  // The library's own Link errors, which allocate nothing:
  // "relocation outside section",
  // "unrepresentable relocation type {relocation} value 0x{value}",
  // "unknown Ostrel relocation {relocation}".
  static ElfError outside_section() noexcept;
  static ElfError unrepresentable(std::uint32_t relocation, std::uint64_t value) noexcept;
  static ElfError unknown_relocation(std::uint32_t relocation) noexcept;

  ElfError(ElfError&&) noexcept;
  ElfError& operator=(ElfError&&) noexcept;
  ElfError(const ElfError&) = delete;
  ElfError& operator=(const ElfError&) = delete;
  ~ElfError();

  Kind kind() const noexcept;
  std::string_view message() const noexcept;        // the Tool or Link message; empty for other kinds
  std::error_code io_error() const noexcept;        // the Io payload; a value-0 code for other kinds
  const char* object_description() const noexcept;  // the Object payload; nullptr for other kinds
  const JsonError* json_error() const noexcept;     // the Json payload; nullptr for other kinds
  std::string debug() const;                        // one line, e.g. Link("relocation outside section")

 private:
  struct ObjectPayload {
    const char* description;
  };
  struct ToolPayload {
    std::string message;
  };
  using Payload =
      std::variant<std::error_code, ObjectPayload, std::unique_ptr<JsonError>, ToolPayload, LinkMessage>;
  explicit ElfError(Payload payload) noexcept;
  Payload payload_;
};

template <class T>
using Result = std::expected<T, ElfError>;

// Bounded access to a section image. Offsets past the end, up to the largest
// size_t, fail with Link("relocation outside section") and touch nothing.
Result<std::uint32_t> read_u32(std::span<const std::uint8_t> image, std::size_t offset);
Result<void> write(std::span<std::uint8_t> image, std::size_t offset, std::span<const std::uint8_t> bytes);

// Round up to a power-of-two alignment, never wrapping.
Result<std::size_t> align(std::size_t value, std::size_t alignment);
Result<std::uint32_t> align_address(std::uint32_t address, std::size_t alignment);

// Patches one resolved relocation of type `relocation` into `image` at `offset`.
// Types 0-9 and 14-17 are defined; `image_base` is read by types 6 and 9 only.
// Defined inline (vorn_elf/relocation_inline.hpp): a relocation costs about
// as much as the read-modify-write it performs.
inline Result<void> apply_relocation(std::span<std::uint8_t> image, std::size_t offset,
                                     std::uint32_t relocation, std::uint64_t value, std::uint32_t image_base);

// Move-only SHA-256 (FIPS 180-4) state.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept = default;
  Sha256& operator=(Sha256&&) noexcept = default;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  std::array<std::uint8_t, 32> finalize();  // called once

  // Room for the backend's state; sha256.cpp checks at compile time that it fits.
  static constexpr std::size_t kStateSize = 112;
  static constexpr std::size_t kStateAlignment = 8;

 private:
  // Nettle's sha256_ctx lives in this storage, so that including this header
  // needs none of Nettle's. The state is plain bytes: the defaulted moves copy it.
  alignas(kStateAlignment) unsigned char state_[kStateSize];
};

struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const noexcept {
    return std::filesystem::hash_value(path);
  }
};
// Canonical paths of every file already entered by a fingerprint traversal.
using VisitedSet = std::unordered_set<std::filesystem::path, PathHash>;

// Feeds `source` and every regular file it reaches through quoted include
// directives into `digest`. On failure the digest holds a partial stream and
// must not be finalised into a fingerprint.
Result<void> hash_local_source(Sha256& digest, const std::filesystem::path& source, VisitedSet& visited);

}  // namespace vorn_elf

#include "vorn_elf/relocation_inline.hpp"
