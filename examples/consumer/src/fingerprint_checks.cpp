// The fingerprint of a source must change when a file it includes changes,
// although the source itself is untouched.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>
#include <vorn_elf/vorn_elf.hpp>

namespace {

using Fingerprint = std::array<std::uint8_t, 32>;

// A directory of this process's own, removed when the case ends whatever its outcome.
class ScratchDirectory {
 public:
  // The process id keeps runs going on at the same time apart; a directory that already exists is
  // accepted.
  ScratchDirectory()
      : path_(std::filesystem::temp_directory_path() / ("vorn-consumer-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    // With an error code remove_all reports failures instead of throwing filesystem errors, which
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::filesystem::path write(std::string_view name, std::string_view content) const {
    const std::filesystem::path file = path_ / name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before a caller hashes the file. An existing file of that name is replaced.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// Each call starts with a new digest and an empty visited set, so nothing carries over from one
// fingerprint to the next.
Fingerprint fingerprint_of(const std::filesystem::path& source) {
  vorn_elf::Sha256 digest;
  vorn_elf::VisitedSet visited;
  VORN_CHECK_OK(vorn_elf::hash_local_source(digest, source, visited));
  return digest.finalize();
}

}  // namespace

VORN_CHECK_CASE(fingerprint, include_edit_changes_fingerprint) {
  const ScratchDirectory scratch;
  const std::filesystem::path source = scratch.write("kernel.S", "#include \"macros.inc\"\nnop\n");
  scratch.write("macros.inc", "first\n");
  const Fingerprint before = fingerprint_of(source);
  VORN_CHECK_EQ(fingerprint_of(source), before);  // stable while nothing changes

  // Only the included file is rewritten; kernel.S keeps its bytes and path, so a new fingerprint
  // must come from the include.
  scratch.write("macros.inc", "second\n");
  VORN_CHECK_NE(fingerprint_of(source), before);
}

VORN_CHECK_CASE(fingerprint, missing_source_is_an_io_error) {
  vorn_elf::Sha256 digest;
  vorn_elf::VisitedSet visited;
  // Called directly because fingerprint_of would end the case on the error this case wants to
  // inspect.
  const vorn_elf::Result<void> hashed = vorn_elf::hash_local_source(digest, "/nonexistent/kernel.S", visited);
  VORN_CHECK(!hashed.has_value());
  VORN_CHECK(hashed.error().kind() == vorn_elf::ElfError::Kind::Io);
  VORN_CHECK(visited.empty());
}
