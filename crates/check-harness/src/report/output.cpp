#include "report/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "report/report_lock.hpp"

namespace check_harness {

void Output::flush() {
  if (batched_ || pending_.empty())
    return;
  std::lock_guard guard(report_lock());
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      const int error = errno;
      // The report cannot go on after a refused write; dropping the text keeps
      // a later flush from repeating the same failure with stale bytes.
      pending_.clear();
      throw OutputError{std::error_code(error, std::generic_category())};
    }
    if (written == 0) {
      pending_.clear();
      throw OutputError{std::make_error_code(std::errc::io_error)};
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  pending_.clear();
}

}  // namespace check_harness
