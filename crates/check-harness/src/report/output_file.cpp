/*
 * Opens a report file and keeps its descriptor open for the Output until the object is destroyed.
 */
#include "report/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cli/report_paths.hpp"

namespace check_harness {
namespace {

int create_or_truncate(const std::string& path) {
  create_parent_folders(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw OutputError{std::error_code(errno, std::generic_category())};
  return fd;
}

}  // namespace

// Members initialise in declaration order, so fd_ is open before out_ receives it.
OutputFile::OutputFile(const std::string& path) : fd_(create_or_truncate(path)), out_(fd_) {}

OutputFile::~OutputFile() {
  ::close(fd_);
}

}  // namespace check_harness
