#include "source_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn_elf::source_file {
namespace {

constexpr std::size_t kMinimumBlock = std::size_t{1} << 16;

ElfError system_error(int number) {
  return ElfError(std::error_code(number, std::system_category()));
}

bool holds_nul(const std::filesystem::path& path) noexcept {
  return path.native().find('\0') != std::string::npos;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::filesystem::path> canonical(const std::filesystem::path& path) {
  if (holds_nul(path))
    return std::unexpected(system_error(EINVAL));
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error)
    return std::unexpected(ElfError(error));
  return resolved;
}

bool is_regular_file(const std::filesystem::path& path) noexcept {
  struct stat status;
  return !holds_nul(path) && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Result<Contents> read_whole(const std::filesystem::path& path) {
  if (holds_nul(path))
    return std::unexpected(system_error(EINVAL));
  // O_NONBLOCK: the file may have been replaced by a pipe since its test, and
  // opening a pipe for reading would otherwise wait for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0)
    return std::unexpected(system_error(errno));
  struct stat status;
  if (::fstat(file.get(), &status) != 0)
    return std::unexpected(system_error(errno));
  if (S_ISDIR(status.st_mode))
    return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(status.st_mode))
    return std::unexpected(system_error(EINVAL));

  // One spare byte lets the first read that returns 0 confirm the end when
  // the size was right; a file that grew meanwhile is read to its new end.
  std::size_t capacity = static_cast<std::size_t>(status.st_size) + 1;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      const std::size_t grown = capacity + std::max(capacity, kMinimumBlock);
      auto larger = std::make_unique_for_overwrite<char[]>(grown);
      std::memcpy(larger.get(), bytes.get(), size);
      bytes = std::move(larger);
      capacity = grown;
    }
    const ssize_t count = ::read(file.get(), bytes.get() + size, capacity - size);
    if (count == 0)
      break;
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(system_error(errno));
    }
    size += static_cast<std::size_t>(count);
  }
  return Contents(std::move(bytes), size);
}

}  // namespace vorn_elf::source_file
