#include "capture/stdio_capture.hpp"

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <string_view>

#include "capture/capture.hpp"

namespace check_harness {
namespace {

std::atomic<std::FILE*> saved_stdout{nullptr};
std::atomic<std::FILE*> saved_stderr{nullptr};
// The streams put in their place, for the stdio calls defined below to know.
std::atomic<std::FILE*> replaced_stdout{nullptr};
std::atomic<std::FILE*> replaced_stderr{nullptr};

// Called by stdio with the replacement stream's lock held, on the thread that
// writes: the thread-local capture decides where the bytes go. Returns the
// bytes taken; stdio reads anything short, 0 included, as an error.
ssize_t dispatch_write(void* cookie, const char* bytes, std::size_t size) {
  if (CaptureBuffer* buffer = current_capture()) {
    try {
      buffer->append(std::string_view(bytes, size));
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return 0;
    }
    return static_cast<ssize_t>(size);
  }
  if (write_late_output(std::string_view(bytes, size)))
    return static_cast<ssize_t>(size);
  // Passed on at once: the reports go to the descriptor directly, and output
  // left in the original stream's buffer would trail behind them.
  auto* original = static_cast<std::FILE*>(cookie);
  const std::size_t written = std::fwrite(bytes, 1, size, original);
  if (std::fflush(original) != 0)
    return 0;
  return static_cast<ssize_t>(written);
}

// Returns the replacement, or the original when stdio cannot make one; then
// that stream is simply not captured.
std::FILE* replacement_for(std::FILE* original) {
  cookie_io_functions_t functions{};
  functions.write = &dispatch_write;
  std::FILE* stream = ::fopencookie(original, "w", functions);
  if (stream == nullptr)
    return original;
  // Unbuffered, so that every call hands its bytes over before it returns,
  // under the stream's lock, on the thread that wrote them; glibc formats
  // printf output for such a stream outside that lock.
  if (std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
    std::fclose(stream);
    return original;
  }
  return stream;
}

}  // namespace

void install_stdio_capture() {
  static const bool installed = [] {
    // Whatever the original streams still buffer belongs before any case's output.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_stdout.store(stdout);
    saved_stderr.store(stderr);
    stdout = replacement_for(stdout);
    stderr = replacement_for(stderr);
    if (stdout != saved_stdout.load())
      replaced_stdout.store(stdout);
    if (stderr != saved_stderr.load())
      replaced_stderr.store(stderr);
    return true;
  }();
  (void)installed;
}

bool is_capture_stream(std::FILE* stream) {
  return stream != nullptr && (stream == replaced_stdout.load() || stream == replaced_stderr.load());
}

void restore_stdio_in_child() {
  // Nothing lingers in the replacements, which are unbuffered, so the child
  // loses nothing by taking the originals back.
  if (std::FILE* original = saved_stdout.load(); original != nullptr)
    stdout = original;
  if (std::FILE* original = saved_stderr.load(); original != nullptr)
    stderr = original;
}

std::FILE* original_stdout() {
  std::FILE* saved = saved_stdout.load();
  return saved != nullptr ? saved : stdout;
}

std::FILE* original_stderr() {
  std::FILE* saved = saved_stderr.load();
  return saved != nullptr ? saved : stderr;
}

}  // namespace check_harness
