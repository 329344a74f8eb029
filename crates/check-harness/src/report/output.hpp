// Report output: an unbuffered-by-policy sink over a file descriptor that turns
// every write failure into an OutputError, so that a closed pipe or a full disk
// ends the run with a one-line error instead of a signal or silence.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace check_harness {

struct OutputError {
  std::error_code error;
};

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Appends to the pending text; flush() hands it to the descriptor.
  void write(std::string_view text) { pending_ += text; }
  Output& operator<<(std::string_view text) {
    pending_ += text;
    return *this;
  }
  // Writes everything pending; throws OutputError when the descriptor refuses.
  void flush();
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string pending_;
};

}  // namespace check_harness
