#include "report/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace check_harness {

std::recursive_mutex& report_lock() {
  // Never destroyed: case threads abandoned by a fail-fast run may still
  // reach it while the process ends.
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

void Output::write(std::string_view text) {
  if (pending_.size() + text.size() <= kPendingLimit) {
    pending_ += text;
    return;
  }
  // Holding more back would mean a second copy of a huge output; a batch
  // only saves system calls, so it gives way here.
  drain();
  if (text.size() <= kPendingLimit)
    pending_ += text;
  else
    write_through(text);
}

void Output::flush() {
  if (!batched_)
    drain();
}

void Output::drain() {
  if (pending_.empty())
    return;
  try {
    write_through(pending_);
  } catch (const OutputError&) {
    // The report cannot go on after a refused write; dropping the text keeps
    // a later flush from repeating the same failure with stale bytes.
    pending_.clear();
    throw;
  }
  pending_.clear();
}

void Output::write_through(std::string_view rest) {
  std::lock_guard guard(report_lock());
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      throw OutputError{std::error_code(errno, std::generic_category())};
    }
    if (written == 0)
      throw OutputError{std::make_error_code(std::errc::io_error)};
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace check_harness
