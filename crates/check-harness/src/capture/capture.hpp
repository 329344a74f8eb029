// Per-case capture of printed output. std::cout, std::cerr and std::clog get a
// dispatching stream buffer, and C stdio's stdout and stderr a dispatching
// stream (stdio_capture.hpp); both append to the current thread's case buffer,
// or forward to the original on threads that capture nothing. Threads started
// from a capturing thread inherit its buffer (threads/thread_start_hook.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace check_harness {

// Shared by a case thread and the helper threads it starts, which may outlive
// the case; hence shared ownership.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
 public:
  void append(std::string_view bytes);
  std::string take();
  std::string copy() const;

  // For a dying process: hands the bytes to `read`, in order and piece by
  // piece, only when the lock is free at once, since the thread that holds it
  // may never run again. Returns whether the bytes were read.
  template <class Read>
  bool read_if_unlocked(Read&& read) const {
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock())
      return false;
    for (const std::string& chunk : chunks_)
      read(std::string_view(chunk));
    return true;
  }

 private:
  // Output past the first chunk goes into chunks of this size, reserved
  // whole, rather than into one string that doubles: a doubling string holds
  // its old and new copies at once, up to twice the output.
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

  mutable std::mutex mutex_;
  std::vector<std::string> chunks_;  // the bytes in order; only the last one grows
};

// Puts the dispatching buffers on the three streams, once per process. Call
// from the main thread before any case thread starts. They stay in place: with
// no capture on a thread they only forward. install_capture_streams
// (threads/thread_start_hook.hpp) installs this, the stdio capture, and the
// inheritance of capture by threads started from a capturing thread.
void install_iostream_capture();

// In a child process forked from a capturing process, called on the child's
// one thread before anything else: that thread captures nothing any more and
// the three streams get their original buffers back, so that the child
// prints to the real descriptors as it would without the harness.
void release_iostream_capture_in_child();

// The current thread's capture, or null.
CaptureBuffer* current_capture();

// Makes `buffer` the current thread's capture for the lifetime of the scope.
class CaptureScope {
 public:
  explicit CaptureScope(CaptureBuffer* buffer);
  ~CaptureScope();
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;

 private:
  CaptureBuffer* previous_;
};

// What a case thread prints after its case, such as a thread_local's
// destructor at the thread's end, has no case left to go to, and on standard
// output it would break the report there (a JSON record stream, say). From
// the end of this scope on, what the thread prints without a capture goes to
// standard error instead, after a line that names the case, in one piece as
// the thread ends. A null name
// changes nothing; the scope's start takes back what an earlier one set, so
// a reused thread prints its next case's output as usual.
class LateOutputScope {
 public:
  explicit LateOutputScope(const char* case_name);
  ~LateOutputScope();
  LateOutputScope(const LateOutputScope&) = delete;
  LateOutputScope& operator=(const LateOutputScope&) = delete;

 private:
  const char* case_name_;
};

// Writes `bytes` to standard error as the current thread's late output when
// a LateOutputScope ended on it; returns whether it did.
bool write_late_output(std::string_view bytes);

// Into the current capture when there is one, else straight to standard error.
void write_captured_or_stderr(std::string_view text);

}  // namespace check_harness
