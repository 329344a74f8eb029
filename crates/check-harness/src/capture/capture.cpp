#include "capture/capture.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <streambuf>

namespace check_harness {
namespace {

thread_local CaptureBuffer* current_buffer = nullptr;
// Set by a LateOutputScope's end: the case whose thread this is.
thread_local const char* late_output_case = nullptr;

// Unbuffered on purpose: every write must be dispatched by the thread that
// makes it, so nothing may linger in a put area shared between threads.
class DispatchingStreambuf final : public std::streambuf {
 public:
  explicit DispatchingStreambuf(std::streambuf* original) : original_(original) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count <= 0)
      return 0;
    if (CaptureBuffer* buffer = current_buffer) {
      buffer->append(std::string_view(text, static_cast<std::size_t>(count)));
      return count;
    }
    if (write_late_output(std::string_view(text, static_cast<std::size_t>(count))))
      return count;
    const std::streamsize written = original_->sputn(text, count);
    // The harness writes its reports to the descriptor directly; forwarding
    // without flushing would let uncaptured case output trail behind them.
    original_->pubsync();
    return written;
  }

  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof()))
      return traits_type::not_eof(character);
    const char byte = traits_type::to_char_type(character);
    return xsputn(&byte, 1) == 1 ? character : traits_type::eof();
  }

  int sync() override {
    if (current_buffer != nullptr)
      return 0;
    return original_->pubsync();
  }

 private:
  std::streambuf* original_;
};

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard guard(mutex_);
  // Small output stays in one string that grows as usual.
  if (chunks_.empty()) {
    chunks_.emplace_back();
  } else if (chunks_.back().size() + bytes.size() > std::max(chunks_.back().capacity(), kChunkBytes)) {
    chunks_.emplace_back().reserve(std::max(bytes.size(), kChunkBytes));
  }
  chunks_.back().append(bytes);
}

std::string CaptureBuffer::take() {
  std::lock_guard guard(mutex_);
  std::vector<std::string> chunks = std::move(chunks_);
  chunks_.clear();
  if (chunks.size() <= 1)
    return chunks.empty() ? std::string() : std::move(chunks.front());
  std::size_t total = 0;
  for (const std::string& chunk : chunks)
    total += chunk.size();
  std::string bytes;
  bytes.reserve(total);
  // Each chunk is released as soon as it is copied, so the output is held
  // about once, not twice.
  for (std::string& chunk : chunks) {
    bytes += chunk;
    std::string().swap(chunk);
  }
  return bytes;
}

std::string CaptureBuffer::copy() const {
  std::lock_guard guard(mutex_);
  std::string bytes;
  for (const std::string& chunk : chunks_)
    bytes += chunk;
  return bytes;
}

namespace {

std::ostream* const kCapturedStreams[] = {&std::cout, &std::cerr, &std::clog};

// The buffers the streams had before, in the order of kCapturedStreams. Also
// what keeps the dispatching buffers reachable in a forked child that gave
// the originals back.
std::streambuf* original_buffers[std::size(kCapturedStreams)] = {};

}  // namespace

void install_iostream_capture() {
  static const bool installed = [] {
    // Never destroyed: the streams keep pointing at these buffers until the
    // very end of the process, static destructors included.
    static DispatchingStreambuf* dispatchers[std::size(kCapturedStreams)] = {};
    for (std::size_t index = 0; index < std::size(kCapturedStreams); ++index) {
      original_buffers[index] = kCapturedStreams[index]->rdbuf();
      dispatchers[index] = new DispatchingStreambuf(original_buffers[index]);
      kCapturedStreams[index]->rdbuf(dispatchers[index]);
    }
    return true;
  }();
  (void)installed;
}

void release_iostream_capture_in_child() {
  // The forking thread is the child's only thread; the capture it was in
  // belongs to the parent's case, which never sees the child's writes.
  current_buffer = nullptr;
  for (std::size_t index = 0; index < std::size(kCapturedStreams); ++index) {
    if (original_buffers[index] != nullptr)
      kCapturedStreams[index]->rdbuf(original_buffers[index]);
  }
}

CaptureBuffer* current_capture() {
  return current_buffer;
}

CaptureScope::CaptureScope(CaptureBuffer* buffer) : previous_(current_buffer) {
  current_buffer = buffer;
}

CaptureScope::~CaptureScope() {
  current_buffer = previous_;
}

LateOutputScope::LateOutputScope(const char* case_name) : case_name_(case_name) {
  late_output_case = nullptr;
}

LateOutputScope::~LateOutputScope() {
  late_output_case = case_name_;
}

namespace {

// Straight to the descriptor: stderr itself may be the capturing stream.
void write_to_stderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A thread's late output is held until the thread's end and then written in
// one piece under its heading, so that the late output of threads ending
// together does not interleave. The C library runs key destructors after
// every thread_local destructor, so the piece holds all of them.
void write_held_late_output(void* held) {
  const std::unique_ptr<std::string> text(static_cast<std::string*>(held));
  write_to_stderr(*text);
}

pthread_key_t late_output_key() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    if (::pthread_key_create(&made, &write_held_late_output) != 0)
      std::abort();
    return made;
  }();
  return key;
}

}  // namespace

bool write_late_output(std::string_view bytes) {
  if (late_output_case == nullptr || current_buffer != nullptr)
    return false;
  const pthread_key_t key = late_output_key();
  auto* held = static_cast<std::string*>(::pthread_getspecific(key));
  if (held == nullptr) {
    held = new std::string("---- " + std::string(late_output_case) + " output after the case ended ----\n");
    if (::pthread_setspecific(key, held) != 0) {
      write_to_stderr(*held + std::string(bytes));
      delete held;
      return true;
    }
  }
  held->append(bytes);
  return true;
}

void write_captured_or_stderr(std::string_view text) {
  if (CaptureBuffer* buffer = current_buffer) {
    buffer->append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace check_harness
