// File-system access for the fingerprint, in as few system calls as the
// documented behaviour allows. Nothing here can block on a pipe or a device,
// and a path holding a NUL byte names no file here: a system call would see
// only the part before it, which is another path.
#pragma once

#include <limits.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::source_file {

[[nodiscard]] bool holds_nul(const std::filesystem::path& path) noexcept;

// The absolute path of `path` with every symbolic link, "." and ".."
// resolved; an Io error when it cannot be resolved.
[[nodiscard]] Result<std::filesystem::path> canonical(const std::filesystem::path& path);

// What the regular-file test of an include path found.
struct RegularTest {
  bool regular = false;  // a regular file, following symbolic links
  bool direct = false;   // and the last component is that file, not a link to it
};

// Any failure to read the status (missing, dangling link, name too long)
// means no regular file.
[[nodiscard]] RegularTest test_regular(const std::filesystem::path& path) noexcept;

// An open descriptor, closed when the object goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// A file opened for reading, with its status taken from the descriptor.
struct OpenedFile {
  Descriptor descriptor;
  struct stat status;
};

// Opens `path` for reading without waiting for a pipe's writer or taking a
// terminal. Whatever the path names is opened, so callers test include paths
// with test_regular first.
[[nodiscard]] Result<OpenedFile> open_for_reading(const std::filesystem::path& path);

// The canonical path of the file that `file` opened through `path`: read from
// the descriptor's entry in /proc, where that names the same file the full
// resolution of `path` would, else by that full resolution.
[[nodiscard]] Result<std::filesystem::path> canonical_of(const OpenedFile& file,
                                                         const std::filesystem::path& path);

// EISDIR for a directory, EINVAL for anything else that is no regular file.
[[nodiscard]] Result<void> require_regular(const OpenedFile& file);

// Reads a regular file to its end through `buffer`, handing each piece to
// `use` as it arrives. The read stops at the size the status reported, with
// one spare byte asked for on the way that shows whether the file grew.
template <class Use>
[[nodiscard]] Result<void> stream(const OpenedFile& file, std::span<char> buffer, Use&& use);

// One read into `buffer`: the bytes read, 0 at the end, or an Io error.
[[nodiscard]] Result<std::size_t> read_some(const Descriptor& descriptor, std::span<char> buffer);

template <class Use>
Result<void> stream(const OpenedFile& file, std::span<char> buffer, Use&& use) {
  const auto expected = static_cast<std::size_t>(file.status.st_size);
  std::size_t total = 0;
  for (;;) {
    // Up to the expected end and one byte past it: a short read that reaches
    // the expected size is the end, and a file that grew is read on.
    std::size_t wanted = buffer.size();
    if (total <= expected && expected - total < wanted)
      wanted = expected - total + 1;
    auto count = read_some(file.descriptor, buffer.first(wanted));
    if (!count)
      return std::unexpected(std::move(count.error()));
    if (*count == 0)
      return {};
    use(std::string_view(buffer.data(), *count));
    total += *count;
    if (*count < wanted && total >= expected)
      return {};
  }
}

}  // namespace vorn_elf::source_file
