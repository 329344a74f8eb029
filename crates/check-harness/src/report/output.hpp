// Report output: an unbuffered-by-policy sink over a file descriptor that turns
// every write failure into an OutputError, so that a closed pipe or a full disk
// ends the run with a one-line error instead of a signal or silence.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace check_harness {

// The lock held while report bytes go to a descriptor, so that the terminate
// hook can dump a dying case's output without lines of a report in between.
// Recursive: a terminate raised on the thread that is writing a report must
// not deadlock on its own lock.
std::recursive_mutex& report_lock();

struct OutputError {
  std::error_code error;
};

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Appends to the pending text; flush() hands it to the descriptor. Past
  // kPendingLimit the text goes to the descriptor at once, so that a case's
  // huge captured output is never held a second time here.
  void write(std::string_view text);
  Output& operator<<(std::string_view text) {
    write(text);
    return *this;
  }
  // Writes everything pending; throws OutputError when the descriptor refuses.
  // Inside a batch it keeps the text pending instead.
  void flush();
  int fd() const { return fd_; }

  // A batch gathers what several events write into one write at its end: the
  // run loop opens one per wake-up, so a report line costs no system call of
  // its own. end_batch() writes; cancel_batch() only closes the batch, for a
  // run that is unwinding.
  void begin_batch() { batched_ = true; }
  void end_batch() {
    batched_ = false;
    flush();
  }
  void cancel_batch() { batched_ = false; }

  static constexpr std::size_t kPendingLimit = std::size_t{1} << 20;

 private:
  // Writes the pending text, batch or not.
  void drain();
  void write_through(std::string_view text);

  int fd_;
  bool batched_ = false;
  std::string pending_;
};

}  // namespace check_harness
