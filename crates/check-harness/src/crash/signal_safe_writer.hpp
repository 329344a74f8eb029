// Writing from a signal handler: fixed memory handed in by the caller, plain
// write(2) calls, no locks and no allocation.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace check_harness {

// Hands all of `bytes` to the descriptor with plain write(2) calls, again after
// an interruption. A refused write drops the rest: a dying process has nowhere
// else to report it.
void write_fully(int fd, std::string_view bytes);

class SignalSafeWriter {
 public:
  SignalSafeWriter(int fd, std::span<char> buffer) : fd_(fd), buffer_(buffer) {}
  SignalSafeWriter(const SignalSafeWriter&) = delete;
  SignalSafeWriter& operator=(const SignalSafeWriter&) = delete;
  ~SignalSafeWriter() { flush(); }

  void put(std::string_view text);
  void put(char byte);
  // Hands everything buffered to the descriptor (see write_fully).
  void flush();

 private:
  int fd_;
  std::span<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace check_harness
