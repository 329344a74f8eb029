// File-system access for the fingerprint. Nothing here can block on a pipe
// or a device, and a path holding a NUL byte names no file here: a system
// call would see only the part before it, which is another path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::source_file {

// A file's bytes, held in a buffer that is never zero-filled first.
class Contents {
 public:
  Contents(std::unique_ptr<char[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::string_view text() const noexcept { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// The absolute path of `path` with every symbolic link, "." and ".."
// resolved; an Io error when it cannot be resolved.
[[nodiscard]] Result<std::filesystem::path> canonical(const std::filesystem::path& path);

// Whether `path` names a regular file, following symbolic links. Any failure
// to read its status (missing, dangling link, name too long) means no.
[[nodiscard]] bool is_regular_file(const std::filesystem::path& path) noexcept;

// Reads the whole regular file at `path`. Anything else, and every system
// failure, is an Io error.
[[nodiscard]] Result<Contents> read_whole(const std::filesystem::path& path);

}  // namespace vorn_elf::source_file
