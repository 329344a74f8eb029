#include "report/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace check_harness {
namespace {

// A report path in a folder that does not exist yet (results/run.xml on a
// fresh checkout) gets the folder, as CI configurations expect.
void create_parent_folders(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty())
    return;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  // A folder that cannot be made shows in the open below, with its error.
}

int create_or_truncate(const std::string& path) {
  create_parent_folders(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw OutputError{std::error_code(errno, std::generic_category())};
  return fd;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : fd_(create_or_truncate(path)), out_(fd_) {}

OutputFile::~OutputFile() {
  ::close(fd_);
}

}  // namespace check_harness
