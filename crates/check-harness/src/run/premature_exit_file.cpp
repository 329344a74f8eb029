/*
 * Opens and closes the named file at construction and unlinks it at destruction; path_ doubles as
 * the record that there is something to remove.
 */
#include "run/premature_exit_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "crash/process_exit.hpp"

namespace check_harness {

PrematureExitFile::PrematureExitFile(EnvLookup env) {
  std::optional<std::string> path = env("TEST_PREMATURE_EXIT_FILE");
  if (!path || path->empty())
    return;
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    write_stderr("warning: cannot create TEST_PREMATURE_EXIT_FILE " + *path + ": " + std::strerror(errno) +
                 "\n");
    return;
  }
  ::close(fd);
  // Stored only after the open succeeded, so an unset, empty or unusable path leaves nothing to
  // unlink.
  path_ = std::move(path);
}

PrematureExitFile::~PrematureExitFile() {
  if (path_)
    ::unlink(path_->c_str());
}

}  // namespace check_harness
