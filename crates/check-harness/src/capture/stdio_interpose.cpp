/*
 * Each of the five stdio calls defined here asks is_capture_stream whether its stream is a
 * replacement. For one, the buffering calls return at once and puts joins its text and newline
 * into a single fwrite. Otherwise the call is forwarded through a table of function pointers,
 * filled by dlsym on first use and kept for the process.
 */
#include "capture/stdio_interpose.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "capture/stdio_capture.hpp"

namespace check_harness {
namespace {

using Setvbuf = int (*)(std::FILE*, char*, int, std::size_t);
using Setbuf = void (*)(std::FILE*, char*);
using Setbuffer = void (*)(std::FILE*, char*, std::size_t);
using Setlinebuf = void (*)(std::FILE*);
using Puts = int (*)(const char*);

template <class Function>
Function next_definition(const char* name) {
  // RTLD_NEXT starts the search after the object holding this code; a plain lookup by name could
  // find the definitions below and make them call themselves. A name not found gives null, which
  // every caller tests.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

struct NextStdio {
  Setvbuf setvbuf;
  Setbuf setbuf;
  Setbuffer setbuffer;
  Setlinebuf setlinebuf;
  Puts puts;
};

const NextStdio& next_stdio() {
  static const NextStdio next{
      next_definition<Setvbuf>("setvbuf"),     next_definition<Setbuf>("setbuf"),
      next_definition<Setbuffer>("setbuffer"), next_definition<Setlinebuf>("setlinebuf"),
      next_definition<Puts>("puts"),
  };
  return next;
}

// The line and its end in one piece, or -1 when no memory could be had.
int put_whole_line(const char* text, std::FILE* stream) {
  const std::size_t length = std::strlen(text);
  char small[256];
  std::unique_ptr<char[]> large;
  char* line = small;
  // The newline counts towards the size: 255 characters fit the stack array exactly, while 256
  // need 257 bytes and go to the heap.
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

void prepare_stdio_interpose() {
  (void)next_stdio();
}

}  // namespace check_harness

extern "C" int setvbuf(std::FILE* __restrict stream, char* __restrict buffer, int mode,
                       std::size_t size) noexcept {
  // replacement_for makes its own setvbuf call before the stream is stored as a replacement, so
  // that call passes this test and really does turn buffering off.
  if (check_harness::is_capture_stream(stream))
    return 0;
  const auto next = check_harness::next_stdio().setvbuf;
  return next != nullptr ? next(stream, buffer, mode, size) : EOF;
}

extern "C" void setbuf(std::FILE* __restrict stream, char* __restrict buffer) noexcept {
  if (check_harness::is_capture_stream(stream))
    return;
  if (const auto next = check_harness::next_stdio().setbuf)
    next(stream, buffer);
}

extern "C" void setbuffer(std::FILE* __restrict stream, char* __restrict buffer, std::size_t size) noexcept {
  if (check_harness::is_capture_stream(stream))
    return;
  if (const auto next = check_harness::next_stdio().setbuffer)
    next(stream, buffer, size);
}

extern "C" void setlinebuf(std::FILE* stream) noexcept {
  if (check_harness::is_capture_stream(stream))
    return;
  if (const auto next = check_harness::next_stdio().setlinebuf)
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
  const auto next = check_harness::next_stdio().puts;
  return next != nullptr ? next(text) : EOF;
}
