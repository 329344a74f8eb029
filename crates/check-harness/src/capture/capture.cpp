#include "capture/capture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <streambuf>

namespace check_harness {
namespace {

thread_local CaptureBuffer* current_buffer = nullptr;
// Set by a LateOutputScope's end: the case whose thread this is, and whether
// the line that names it went out.
thread_local const char* late_output_case = nullptr;
thread_local bool late_output_named = false;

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
  late_output_named = false;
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

}  // namespace

bool write_late_output(std::string_view bytes) {
  if (late_output_case == nullptr || current_buffer != nullptr)
    return false;
  if (!late_output_named) {
    late_output_named = true;
    write_to_stderr(std::string("---- ") + late_output_case + " output after the case ended ----\n");
  }
  write_to_stderr(bytes);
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
