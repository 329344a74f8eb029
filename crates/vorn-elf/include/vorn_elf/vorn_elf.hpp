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
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace vorn_elf {

// The JSON reader's error value. No operation of this library reads JSON yet;
// the kind exists so that tool-chain code built on the library can carry one.
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
};

class ElfError {
 public:
  enum class Kind : std::uint8_t { Io = 0, Object = 1, Json = 2, Tool = 3, Link = 4 };

  // The library's own Link errors. They keep their numbers and write their
  // text the first time it is read, so that making one allocates nothing and
  // costs a few stores; they are built in place in a result:
  //   Result<void>(std::unexpect, ElfError::RelocationFailure::Unrepresentable, relocation, value)
  //   OutsideSection:    "relocation outside section" (neither number is shown)
  //   Unrepresentable:   "unrepresentable relocation type {relocation} value 0x{value}"
  //   UnknownRelocation: "unknown Ostrel relocation {relocation}" (the value is not shown)
  enum class RelocationFailure : std::uint8_t { OutsideSection, Unrepresentable, UnknownRelocation };

  ElfError(std::error_code io_error);  // NOLINT(google-explicit-constructor): Io errors convert implicitly
  ElfError(RelocationFailure failure, std::uint32_t relocation, std::uint64_t value) noexcept
      : value_(value),
        relocation_(relocation),
        kind_(Kind::Link),
        // A number outside the enumeration must not pass for an owned payload.
        held_(failure <= RelocationFailure::UnknownRelocation ? static_cast<Held>(failure)
                                                              : Held::UnknownRelocation) {}
  static ElfError link(std::string message);
  static ElfError tool(std::string message);
  static ElfError object(const char* description);  // static text, not owned
  static ElfError json(JsonError error);

  static ElfError outside_section() noexcept { return {RelocationFailure::OutsideSection, 0, 0}; }
  static ElfError unrepresentable(std::uint32_t relocation, std::uint64_t value) noexcept {
    return {RelocationFailure::Unrepresentable, relocation, value};
  }
  static ElfError unknown_relocation(std::uint32_t relocation) noexcept {
    return {RelocationFailure::UnknownRelocation, relocation, 0};
  }

  ElfError(ElfError&& other) noexcept;
  ElfError& operator=(ElfError&& other) noexcept;
  ElfError(const ElfError&) = delete;
  ElfError& operator=(const ElfError&) = delete;
  // Inline, so that dropping one of the library's own errors is one test.
  ~ElfError() {
    if (held_ >= Held::Json)
      release();
  }

  Kind kind() const noexcept { return kind_; }
  std::string_view message() const noexcept;        // the Tool or Link message; empty for other kinds
  std::error_code io_error() const noexcept;        // the Io payload; a value-0 code for other kinds
  const char* object_description() const noexcept;  // the Object payload; nullptr for other kinds
  const JsonError* json_error() const noexcept;     // the Json payload; nullptr for other kinds
  std::string debug() const;                        // one line, e.g. Link("relocation outside section")

 private:
  // What the payload holds. The relocation forms share their numbers with
  // RelocationFailure; only the last two own anything.
  enum class Held : std::uint8_t {
    OutsideSection,
    Unrepresentable,
    UnknownRelocation,
    Code,
    Description,
    Json,
    Text
  };
  static_assert(static_cast<int>(Held::UnknownRelocation) ==
                static_cast<int>(RelocationFailure::UnknownRelocation));
  enum Written : std::uint8_t { kNotWritten, kWriting, kWritten };
  // "unrepresentable relocation type 4294967295 value 0xffffffffffffffff"
  static constexpr std::size_t kLongestRelocationText = 67;

  union Payload {
    Payload() noexcept {}
    ~Payload() {}
    std::error_code code;                                  // Io
    const char* description;                               // Object
    JsonError* json;                                       // Json, owned; null once moved from
    std::string text;                                      // Tool, and Link with a text of its own
    mutable char relocation_text[kLongestRelocationText];  // the relocation forms, once read
  };

  ElfError(Kind kind, Held held) noexcept : kind_(kind), held_(held) {}
  void take_payload(ElfError& other) noexcept;
  void release() noexcept;
  std::string_view relocation_text() const noexcept;
  std::string_view write_relocation_text() const noexcept;

  std::uint64_t value_ = 0;
  std::uint32_t relocation_ = 0;
  Kind kind_;
  Held held_;
  mutable std::atomic<std::uint8_t> written_{kNotWritten};
  mutable std::uint8_t size_ = 0;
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
