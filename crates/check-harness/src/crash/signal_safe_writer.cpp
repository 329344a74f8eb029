/*
 * Gathers pieces of text in the caller's buffer and passes them to write(2) when it is full, on
 * flush or at destruction.
 */
#include "crash/signal_safe_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace check_harness {

void SignalSafeWriter::put(std::string_view text) {
  while (!text.empty()) {
    if (used_ == buffer_.size())
      flush();
    // Text longer than the room goes in pieces: with 4 bytes free of 16, 10 bytes go in as 4, then
    // 6 after a flush.
    const std::size_t room = buffer_.size() - used_;
    const std::size_t taken = text.size() < room ? text.size() : room;
    std::memcpy(buffer_.data() + used_, text.data(), taken);
    used_ += taken;
    text.remove_prefix(taken);
  }
}

void SignalSafeWriter::put(char byte) {
  put(std::string_view(&byte, 1));
}

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    // Zero ends the loop too, since retrying without progress might never finish.
    if (written <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SignalSafeWriter::flush() {
  const std::size_t used = used_;
  used_ = 0;
  write_fully(fd_, std::string_view(buffer_.data(), used));
}

}  // namespace check_harness
