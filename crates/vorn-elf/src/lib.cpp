// The library's built-in check cases (namespace `tests`), their registry and
// the entry function that hands the registry to the harness. The cases'
// names, checked values and failure texts are fixed: users and their tools
// match on them, so they do not change with the code around them.
//
// The registry records the line of each case's declaration from a __LINE__
// constant standing just above it, so edits elsewhere in this file move the
// positions along; tests/vorn-elf/registry_positions_test.cpp pins them
// against the file's text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check_harness/check_harness.hpp"
#include "check_harness/worker_reuse.hpp"
#include "check_registry.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace tests {
namespace {

using vorn_elf::align_address;
using vorn_elf::apply_relocation;

std::vector<std::uint8_t> word_bytes(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

std::array<std::uint8_t, 4> word_array(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

std::uint32_t word_of(const std::array<std::uint8_t, 4>& bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A growable buffer reads back as a word only while it still holds exactly
// four bytes; otherwise the bytes themselves are the error.
std::expected<std::uint32_t, std::vector<std::uint8_t>> read_word(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != 4)
    return std::unexpected(bytes);
  return word_of({bytes[0], bytes[1], bytes[2], bytes[3]});
}

std::filesystem::path temporary_directory() {
  const char* configured = std::getenv("TMPDIR");
  return configured != nullptr ? std::filesystem::path(configured) : std::filesystem::path("/tmp");
}

// Creates the work directory private to this user. An existing one is reused
// only when it is a real directory of ours, so a link planted under the
// predictable name cannot redirect the writes below.
std::expected<void, std::error_code> make_private_directory(const std::filesystem::path& directory) {
  std::error_code error;
  if (directory.has_parent_path()) {
    std::filesystem::create_directories(directory.parent_path(), error);
    if (error)
      return std::unexpected(error);
  }
  if (::mkdir(directory.c_str(), 0700) == 0)
    return {};
  if (errno != EEXIST)
    return std::unexpected(std::error_code(errno, std::system_category()));
  struct stat status {};
  if (::lstat(directory.c_str(), &status) != 0)
    return std::unexpected(std::error_code(errno, std::system_category()));
  if (!S_ISDIR(status.st_mode))
    return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  if (status.st_uid != ::geteuid())
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  return {};
}

// Writes a whole file, creating or truncating it, never through a symbolic link.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected(std::error_code(errno, std::system_category()));
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      std::error_code error(written < 0 ? errno : EIO, std::system_category());
      ::close(fd);
      return std::unexpected(error);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0)
    return std::unexpected(std::error_code(errno, std::system_category()));
  return {};
}

std::expected<void, std::error_code> remove_directory(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::remove_all(directory, error);
  if (error)
    return std::unexpected(error);
  return {};
}

std::array<std::uint8_t, 32> fingerprint(const std::filesystem::path& source) {
  vorn_elf::Sha256 digest;
  vorn_elf::VisitedSet visited;
  VORN_CHECK_OK(vorn_elf::hash_local_source(digest, source, visited));
  return digest.finalize();
}

struct FieldRow {
  std::uint32_t relocation;
  std::int32_t bits;
  std::int32_t shift;
};

}  // namespace

constexpr std::size_t local_include_changes_invalidate_kernel_sources_line = __LINE__ + 1;
void local_include_changes_invalidate_kernel_sources() {
  const std::filesystem::path work_dir =
      temporary_directory() / ("vorn-elf-includes-" + std::to_string(::getpid()));
  VORN_CHECK_OK(make_private_directory(work_dir));
  const std::filesystem::path source = work_dir / "source.S";
  const std::filesystem::path worker = work_dir / "worker.inc";
  VORN_CHECK_OK(write_file(source, "#include \"worker.inc\"\n"));
  VORN_CHECK_OK(write_file(worker, "#include \"source.S\"\nfirst"));

  const std::array<std::uint8_t, 32> first = fingerprint(source);
  const std::array<std::uint8_t, 32> second = fingerprint(source);
  VORN_CHECK_EQ(first, second);

  VORN_CHECK_OK(write_file(worker, "#include \"source.S\"\nsecond"));
  const std::array<std::uint8_t, 32> third = fingerprint(source);
  VORN_CHECK_NE(first, third);

  VORN_CHECK_OK(remove_directory(work_dir));
}

constexpr std::size_t applies_ostrel_fields_line = __LINE__ + 1;
void applies_ostrel_fields() {
  std::vector<std::uint8_t> bytes = word_bytes(0xFFF00000);
  VORN_CHECK_OK(apply_relocation(bytes, 0, 3, 0xABCDE, 0x4C000));
  VORN_CHECK_EQ(VORN_CHECK_OK(read_word(bytes)), 0xFFFABCDEu);

  bytes = word_bytes(0xFFF80000);
  VORN_CHECK_OK(apply_relocation(bytes, 0, 8, 0x50120, 0x4C000));
  // Bits 0 to 18 only: the field value is 0x50120 / 4, the image base plays no part.
  VORN_CHECK_EQ(VORN_CHECK_OK(read_word(bytes)) & 0x7FFFFu, 0x14048u);
}

constexpr std::size_t instruction_fields_preserve_opcodes_and_reject_invalid_relocations_line = __LINE__ + 1;
void instruction_fields_preserve_opcodes_and_reject_invalid_relocations() {
  constexpr std::array<FieldRow, 4> rows{{{7, 18, 2}, {8, 19, 2}, {3, 20, 0}, {17, 21, 0}}};
  constexpr std::array<std::uint32_t, 3> opcodes{0x00000000, 0xFFFFFFFF, 0xA55A963C};

  for (const FieldRow& row : rows) {
    const std::uint32_t relocation = row.relocation;
    const std::int32_t shift = row.shift;
    const std::uint32_t mask = (std::uint32_t{1} << row.bits) - 1;
    const std::array<std::uint32_t, 4> values{0, 1, mask >> 1, mask};
    for (const std::uint32_t opcode : opcodes) {
      for (const std::uint32_t value : values) {
        std::array<std::uint8_t, 4> bytes = word_array(opcode);
        VORN_CHECK_OK(apply_relocation(bytes, 0, relocation, std::uint64_t{value} << shift, 0));
        VORN_CHECK_EQ(word_of(bytes), (opcode & ~mask) | value);
      }
      std::array<std::uint8_t, 4> bytes = word_array(opcode);
      VORN_CHECK_MSG(
          !apply_relocation(bytes, 0, relocation, (std::uint64_t{mask} + 1) << shift, 0).has_value(),
          "apply_relocation(&mut bytes, 0, relocation, (u64::from(mask) + 1) << shift,\n"
          "        0).is_err()");
      VORN_CHECK_EQ(word_of(bytes), opcode);
      if (shift != 0) {
        VORN_CHECK_MSG(!apply_relocation(bytes, 0, relocation, 3, 0).has_value(),
                       "apply_relocation(&mut bytes, 0, relocation, 3, 0).is_err()");
        VORN_CHECK_EQ(word_of(bytes), opcode);
      }
    }
  }

  constexpr std::array<std::uint32_t, 9> bounds_types{1, 2, 4, 5, 7, 8, 3, 17, 9};
  constexpr std::array<std::size_t, 2> bounds_offsets{4, std::numeric_limits<std::size_t>::max()};
  for (const std::uint32_t relocation : bounds_types) {
    for (const std::size_t offset : bounds_offsets) {
      std::array<std::uint8_t, 4> bytes{0xA5, 0xA5, 0xA5, 0xA5};
      VORN_CHECK_MSG(!apply_relocation(bytes, offset, relocation, 0, 0).has_value(),
                     "apply_relocation(&mut bytes, offset, relocation, 0, 0).is_err()");
      VORN_CHECK_EQ(bytes, (std::array<std::uint8_t, 4>{0xA5, 0xA5, 0xA5, 0xA5}));
    }
  }
}

constexpr std::size_t run_relocation_is_image_relative_line = __LINE__ + 1;
void run_relocation_is_image_relative() {
  std::vector<std::uint8_t> bytes = word_bytes(0xFFF0F000);
  VORN_CHECK_OK(apply_relocation(bytes, 0, 9, 0x50000, 0x4C000));
  const std::uint32_t word = VORN_CHECK_OK(read_word(bytes));
  VORN_CHECK_EQ(word & 0xF0FFFu, 0x10000u);
}

constexpr std::size_t section_alignment_uses_absolute_image_address_line = __LINE__ + 1;
void section_alignment_uses_absolute_image_address() {
  VORN_CHECK_EQ(VORN_CHECK_OK(align_address(0x4C0DC, 16)), 0x4C0E0u);
  VORN_CHECK_EQ(VORN_CHECK_OK(align_address(0x4C0E0, 16)), 0x4C0E0u);
}

}  // namespace tests

namespace vorn_elf {
namespace {

// Every case is declared as "void name() {" at the start of a line, so its
// name starts in column 6 and ends one column past the bare name.
constexpr std::size_t kNameColumn = 6;
constexpr std::string_view kModulePrefix = "tests::";

constexpr check_harness::CheckCase make_case(const char* name, std::size_t line,
                                             check_harness::Runner runner) {
  check_harness::CheckCase entry;
  entry.name = name;
  entry.source_path = "crates/vorn-elf/src/lib.cpp";
  entry.start_line = line;
  entry.start_col = kNameColumn;
  entry.end_line = line;
  entry.end_col = kNameColumn + std::string_view(name).size() - kModulePrefix.size();
  entry.kind = check_harness::CaseKind::Unit;
  entry.runner = runner;
  return entry;
}

// The name text, the declaration's line and the runner all come from the one
// identifier, so an entry cannot pair a name with another case's body.
#define VORN_SELF_CHECK(case_name)                         \
  make_case("tests::" #case_name, tests::case_name##_line, \
            &check_harness::detail::run_case_body<tests::case_name>)

constexpr check_harness::CheckCase kAppliesOstrelFields = VORN_SELF_CHECK(applies_ostrel_fields);
constexpr check_harness::CheckCase kInstructionFields =
    VORN_SELF_CHECK(instruction_fields_preserve_opcodes_and_reject_invalid_relocations);
constexpr check_harness::CheckCase kLocalIncludeChanges =
    VORN_SELF_CHECK(local_include_changes_invalidate_kernel_sources);
constexpr check_harness::CheckCase kRunRelocationIsImageRelative =
    VORN_SELF_CHECK(run_relocation_is_image_relative);
constexpr check_harness::CheckCase kSectionAlignment =
    VORN_SELF_CHECK(section_alignment_uses_absolute_image_address);

#undef VORN_SELF_CHECK

}  // namespace

// Ascending byte order of name: the harness keeps this order.
constinit const check_harness::CheckCase* const check_registry[kCheckCaseCount] = {
    &kAppliesOstrelFields,          &kInstructionFields, &kLocalIncludeChanges,
    &kRunRelocationIsImageRelative, &kSectionAlignment,
};

void main() {
  // Each self-check case gets a fresh thread of its own, shared with nothing.
  check_harness::reuse_case_threads(false);
  check_harness::run_check_harness(check_registry, kCheckCaseCount);
}

}  // namespace vorn_elf
