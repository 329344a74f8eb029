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
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace vorn_elf {

// The JSON reader's error value. No operation of this library reads JSON yet;
// the kind exists so that tool-chain code built on the library can carry one.
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
};

// The library's one error: a kind and its payload. A relocation failure keeps
// its numbers rather than a text, so that making, moving and dropping one
// allocates nothing; message() and debug() write the text when asked.
class [[nodiscard]] ElfError {
 public:
  enum class Kind : std::uint8_t { Io = 0, Object = 1, Json = 2, Tool = 3, Link = 4 };

  // The library's own Link errors, and the text each one reads:
  //   OutsideSection:    "relocation outside section" (no number is shown)
  //   Unrepresentable:   "unrepresentable relocation type {relocation} value 0x{value}"
  //   UnknownRelocation: "unknown Ostrel relocation {relocation}" (the value is not shown)
  enum class RelocationFailure : std::uint8_t { OutsideSection, Unrepresentable, UnknownRelocation };

  ElfError(std::error_code
               io_error) noexcept;  // NOLINT(google-explicit-constructor): Io errors convert implicitly
  // A relocation failure of type `relocation` for `value`. A number outside
  // the enumeration reads as an unknown relocation.
  ElfError(RelocationFailure failure, std::uint32_t relocation, std::uint64_t value) noexcept;
  static ElfError link(std::string message);
  static ElfError tool(std::string message);
  static ElfError object(const char* description) noexcept;  // static text, not owned
  static ElfError json(JsonError error);

  // Relocation failures that know only some of their numbers.
  static ElfError outside_section() noexcept;
  static ElfError outside_section(std::size_t offset) noexcept;
  static ElfError unrepresentable(std::uint32_t relocation, std::uint64_t value) noexcept;
  static ElfError unknown_relocation(std::uint32_t relocation) noexcept;

  // The same error, placed: at the field's offset in the image, and at the
  // entry's index in a relocation table.
  [[nodiscard]] ElfError at_offset(std::size_t offset) && noexcept;
  [[nodiscard]] ElfError at_entry(std::size_t index) && noexcept;
  // An Io error, naming the file it is about; any other error unchanged.
  [[nodiscard]] ElfError at_path(std::filesystem::path path) && noexcept;

  ElfError(ElfError&&) noexcept = default;
  ElfError& operator=(ElfError&&) noexcept = default;
  ElfError(const ElfError&) = delete;
  ElfError& operator=(const ElfError&) = delete;
  ~ElfError() = default;

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] std::string message() const;  // the Tool or Link message; empty for other kinds
  [[nodiscard]] std::string debug() const;    // one line, e.g. Link("relocation outside section")
  [[nodiscard]] std::error_code io_error() const noexcept;  // the Io payload; a value-0 code for other kinds
  // The file an Io error is about, as the failing call was given or formed
  // it; empty when the call did not name one, and for other kinds.
  [[nodiscard]] const std::filesystem::path& path() const noexcept;
  [[nodiscard]] const char* object_description()
      const noexcept;                                          // the Object payload; nullptr for other kinds
  [[nodiscard]] const JsonError* json_error() const noexcept;  // the Json payload; nullptr for other kinds

  // A relocation failure's data; nothing for other errors, and nothing for
  // what the failing call did not know. The value is the one the message
  // shows for an unrepresentable value, and the value passed in otherwise.
  [[nodiscard]] std::optional<RelocationFailure> relocation_failure() const noexcept;
  [[nodiscard]] std::optional<std::uint32_t> relocation_type() const noexcept;
  [[nodiscard]] std::optional<std::uint64_t> value() const noexcept;
  [[nodiscard]] std::optional<std::size_t> offset() const noexcept;
  [[nodiscard]] std::optional<std::size_t> entry() const noexcept;  // the index in apply_relocations' table

 private:
  struct Relocation {
    RelocationFailure failure;
    bool has_type = false;
    bool has_value = false;
    bool has_offset = false;
    bool has_entry = false;
    std::uint32_t type = 0;
    std::uint64_t value = 0;
    std::size_t offset = 0;
    std::size_t entry = 0;
  };
  struct Io {
    std::error_code code;
    std::filesystem::path path;
  };
  // Indices of the payload's alternatives.
  enum Held : std::size_t { kRelocation, kCode, kDescription, kJson, kText };
  using Payload = std::variant<Relocation, Io, const char*, std::unique_ptr<JsonError>, std::string>;

  ElfError(Kind kind, Payload payload) noexcept : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

template <class T>
using Result = std::expected<T, ElfError>;

// Bounded access to a section image. Offsets past the end, up to the largest
// size_t, fail with Link("relocation outside section") and touch nothing.
[[nodiscard]] Result<std::uint32_t> read_u32(std::span<const std::uint8_t> image, std::size_t offset);
[[nodiscard]] Result<void> write(std::span<std::uint8_t> image, std::size_t offset,
                                 std::span<const std::uint8_t> bytes);

// Round up to a power-of-two alignment, never wrapping.
[[nodiscard]] Result<std::size_t> align(std::size_t value, std::size_t alignment);
[[nodiscard]] Result<std::uint32_t> align_address(std::uint32_t address, std::size_t alignment);

// Patches one resolved relocation of type `relocation` into `image` at `offset`.
// Types 0-9 and 14-17 are defined; `image_base` is read by types 6 and 9 only.
// A failure carries the type, the value and the offset (ElfError's accessors).
[[nodiscard]] Result<void> apply_relocation(std::span<std::uint8_t> image, std::size_t offset,
                                            std::uint32_t relocation, std::uint64_t value,
                                            std::uint32_t image_base);

// One entry of a section's relocation table, already resolved.
struct RelocationEntry {
  std::size_t offset = 0;
  std::uint32_t type = 0;
  std::uint64_t value = 0;
};

// Applies a section's whole table in order, as apply_relocation would one by
// one; entries that overlap see the ones before them. All or nothing: when an
// entry would fail, the image is left exactly as it was and the error is that
// entry's apply_relocation error, with the entry's index.
[[nodiscard]] Result<void> apply_relocations(std::span<std::uint8_t> image,
                                             std::span<const RelocationEntry> relocations,
                                             std::uint32_t image_base);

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
[[nodiscard]] Result<void> hash_local_source(Sha256& digest, const std::filesystem::path& source,
                                             VisitedSet& visited);

// A source's fingerprint, and the files that went into it.
struct SourceFingerprint {
  std::array<std::uint8_t, 32> digest{};
  // The canonical path of each file whose content entered the digest, in the
  // order it entered: the source first.
  std::vector<std::filesystem::path> files;
  // The folders whose entries decide what the lookups found, canonical, each
  // once: where a directive found no regular file (a new entry there changes
  // the fingerprint), and where each symbolic link followed lies (pointing it
  // elsewhere replaces it there).
  std::vector<std::filesystem::path> folders;
};

// hash_local_source with a fresh digest and set, finalised.
[[nodiscard]] Result<SourceFingerprint> fingerprint_source(const std::filesystem::path& source);

// The text of a dependency file that make and Ninja both read: `target`,
// then each of `files`, on continued lines, then an empty rule for each file
// (gcc's -MP form), so that a file that has gone does not stop make. Spaces,
// '#' and ':' are escaped with a backslash, '$' as "$$". A Tool error when a
// name cannot be written so that both read it back the same (docs/library.md
// lists them): an empty name, a control character, one of Ninja's separators,
// a backslash before what it would escape, a trailing ':' or ')', '=', '%',
// a leading '~', or a '[' that make would read as a wildcard.
[[nodiscard]] Result<std::string> dependency_file(std::string_view target,
                                                  std::span<const std::filesystem::path> files);

}  // namespace vorn_elf
