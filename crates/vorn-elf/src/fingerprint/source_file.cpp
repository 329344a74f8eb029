#include "source_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

namespace vorn_elf::source_file {
namespace {

ElfError system_error(int number) {
  return ElfError(std::error_code(number, std::system_category()));
}

// What the kernel appends to the /proc link of a file whose name is gone.
constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

bool holds_nul(const std::filesystem::path& path) noexcept {
  return path.native().find('\0') != std::string::npos;
}

Result<std::filesystem::path> canonical(const std::filesystem::path& path) {
  if (holds_nul(path))
    return std::unexpected(system_error(EINVAL));
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error)
    return std::unexpected(ElfError(error));
  return resolved;
}

RegularTest test_regular(const std::filesystem::path& path) noexcept {
  if (holds_nul(path))
    return {};
  // The entry itself first: for the usual plain file this one call answers
  // both questions, and only a link needs a second look at its target.
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0)
    return {};
  if (S_ISREG(status.st_mode))
    return {true, true};
  if (!S_ISLNK(status.st_mode))
    return {};
  return {::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode), false};
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0)
    ::close(fd_);
}

Result<OpenedFile> open_for_reading(const std::filesystem::path& path) {
  if (holds_nul(path))
    return std::unexpected(system_error(EINVAL));
  // O_NONBLOCK: a pipe opens at once instead of waiting for a writer, and
  // is then refused as no regular file.
  OpenedFile file{Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)), {}};
  if (file.descriptor.get() < 0)
    return std::unexpected(system_error(errno));
  if (::fstat(file.descriptor.get(), &file.status) != 0)
    return std::unexpected(system_error(errno));
  return file;
}

Result<std::filesystem::path> canonical_of(const OpenedFile& file, const std::filesystem::path& path) {
  // The link names the file as the kernel reached it, which is what the full
  // resolution gives, except for a file without a name left (the link then
  // reads "... (deleted)", which resolves to nothing or to another file) and
  // for what has no path at all (pipes, sockets: no leading '/').
  char link[32] = "/proc/self/fd/";
  const std::size_t prefix = std::char_traits<char>::length(link);
  *std::to_chars(link + prefix, link + sizeof link - 1, file.descriptor.get()).ptr = '\0';
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof target && target[0] == '/' &&
      file.status.st_nlink > 0) {
    const std::string_view resolved(target, static_cast<std::size_t>(length));
    if (!resolved.ends_with(kDeletedSuffix))
      return std::filesystem::path(resolved);
  }
  return source_file::canonical(path);
}

Result<void> require_regular(const OpenedFile& file) {
  if (S_ISDIR(file.status.st_mode))
    return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(file.status.st_mode))
    return std::unexpected(system_error(EINVAL));
  return {};
}

Result<std::size_t> read_some(const Descriptor& descriptor, std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
    if (count >= 0)
      return static_cast<std::size_t>(count);
    if (errno != EINTR)
      return std::unexpected(system_error(errno));
  }
}

}  // namespace vorn_elf::source_file
