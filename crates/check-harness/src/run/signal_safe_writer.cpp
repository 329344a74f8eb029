/*
 * Gathers text in a fixed buffer and sends it to a descriptor with plain write calls, using
 * neither stdio nor the heap. put flushes only when it needs room, so the last piece waits for an
 * explicit flush.
 */
#include "run/signal_safe_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace check_harness {

void SignalSafeWriter::put(std::string_view text) {
  while (!text.empty()) {
    if (used_ == buffer_.size())
      flush();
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

void SignalSafeWriter::flush() {
  const char* next = buffer_.data();
  std::size_t left = used_;
  // Emptied before writing, so put finds room even after a failed write, whose remaining bytes are
  // dropped.
  used_ = 0;
  while (left > 0) {
    const ssize_t written = ::write(fd_, next, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace check_harness
