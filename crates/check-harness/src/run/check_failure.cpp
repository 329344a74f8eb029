// The case-facing half of the harness: failing a check, the debug texts in
// check messages, and helper threads that report with their case.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "check_harness/check_harness.hpp"
#include "run/abort_report.hpp"
#include "run/capture.hpp"
#include "run/crash_signals.hpp"
#include "run/thread_identity.hpp"
#include "text/text.hpp"

namespace check_harness {

void fail_check(std::string message, std::source_location location) {
  throw CheckFailure{std::move(message), location};
}

std::thread start_thread(std::function<void()> body) {
  std::shared_ptr<CaptureBuffer> capture;
  if (CaptureBuffer* current = current_capture())
    capture = current->shared_from_this();
  // Case names are static text, so the helper may keep the pointer.
  const char* case_name = current_case_name();
  return std::thread([capture = std::move(capture), case_name, body = std::move(body)] {
    CrashReadyThread crash_ready;
    ThreadNameScope name(case_name);
    CaptureScope scope(capture.get());
    // A failed check must not take the whole process down through
    // std::terminate: the thread ends with its report beside the case's output.
    try {
      body();
    } catch (...) {
      write_captured_or_stderr(describe_abort(current_thread_name(), std::current_exception()).report);
    }
  });
}

namespace detail {

std::string quote(std::string_view text) {
  std::string result = "\"";
  result.reserve(text.size() + 2);
  std::size_t position = 0;
  while (position < text.size()) {
    const char character = text[position];
    const auto byte = static_cast<std::uint8_t>(character);
    if (byte >= 0x80) {
      const Utf8Step step = next_utf8(text, position);
      if (step.valid) {
        result.append(text.substr(position, step.length));
        position += step.length;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
        result += escaped;
        ++position;
      }
      continue;
    }
    switch (character) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\0':
        result += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[10];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
          result += escaped;
        } else {
          result += character;
        }
    }
    ++position;
  }
  result += '"';
  return result;
}

std::string error_code_debug(int value, std::string_view description) {
  return "OsError { code: " + std::to_string(value) + ", message: " + quote(description) + " }";
}

}  // namespace detail
}  // namespace check_harness
