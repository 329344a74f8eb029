// The stdio calls the harness defines for the whole program, because the
// replacement `stdout` and `stderr` are shared by every thread:
//
// - setvbuf, setbuf, setbuffer and setlinebuf leave a replacement unbuffered.
//   A buffer on it would pool the writes of every thread, and whichever
//   thread flushed would carry other cases' output into its own. The call
//   succeeds and changes nothing: each write is captured as it is made.
// - puts hands its line to a replacement in one write. The C library writes
//   the text and the line end separately, and a sibling thread's iostream
//   write could land between them.
//
// Any other stream, and these two whenever the harness has not replaced them,
// go to the next definition: a sanitizer's interceptor, else the C library's.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "capture/stdio_capture.hpp"

namespace check_harness {
namespace {

template <class Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The line and its end in one piece, or -1 when no memory could be had.
int put_whole_line(const char* text, std::FILE* stream) {
  const std::size_t length = std::strlen(text);
  char small[256];
  std::unique_ptr<char[]> large;
  char* line = small;
  if (length + 1 > sizeof small) {
    large.reset(new (std::nothrow) char[length + 1]);
    if (!large)
      return -1;
    line = large.get();
  }
  std::memcpy(line, text, length);
  line[length] = '\n';
  return std::fwrite(line, 1, length + 1, stream) == length + 1 ? 1 : EOF;
}

}  // namespace
}  // namespace check_harness

extern "C" int setvbuf(std::FILE* __restrict stream, char* __restrict buffer, int mode,
                       std::size_t size) noexcept {
  if (check_harness::is_capture_stream(stream))
    return 0;
  using Setvbuf = int (*)(std::FILE*, char*, int, std::size_t);
  static const auto next = check_harness::next_definition<Setvbuf>("setvbuf");
  return next != nullptr ? next(stream, buffer, mode, size) : EOF;
}

extern "C" void setbuf(std::FILE* __restrict stream, char* __restrict buffer) noexcept {
  if (check_harness::is_capture_stream(stream))
    return;
  using Setbuf = void (*)(std::FILE*, char*);
  static const auto next = check_harness::next_definition<Setbuf>("setbuf");
  if (next != nullptr)
    next(stream, buffer);
}

extern "C" void setbuffer(std::FILE* __restrict stream, char* __restrict buffer, std::size_t size) noexcept {
  if (check_harness::is_capture_stream(stream))
    return;
  using Setbuffer = void (*)(std::FILE*, char*, std::size_t);
  static const auto next = check_harness::next_definition<Setbuffer>("setbuffer");
  if (next != nullptr)
    next(stream, buffer, size);
}

extern "C" void setlinebuf(std::FILE* stream) noexcept {
  if (check_harness::is_capture_stream(stream))
    return;
  using Setlinebuf = void (*)(std::FILE*);
  static const auto next = check_harness::next_definition<Setlinebuf>("setlinebuf");
  if (next != nullptr)
    next(stream);
}

extern "C" int puts(const char* text) {
  std::FILE* stream = stdout;
  if (check_harness::is_capture_stream(stream)) {
    const int written = check_harness::put_whole_line(text, stream);
    if (written != -1)
      return written;
    // Without memory for the joined line, the line goes out as the C library
    // writes it.
  }
  using Puts = int (*)(const char*);
  static const auto next = check_harness::next_definition<Puts>("puts");
  return next != nullptr ? next(text) : EOF;
}
