#include "crash/process_exit.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "capture/stdio_capture.hpp"
#include "crash/abort_report.hpp"
#include "crash/thread_identity.hpp"

namespace check_harness {

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void flush_standard_output() {
  std::cout.flush();
  std::fflush(stdout);
  // While capture is on `stdout` is the harness's stream; a caller that kept
  // the original may have left text in its buffer.
  std::fflush(original_stdout());
}

void exit_with_failure() {
  flush_standard_output();
  std::_Exit(101);
}

void abort_process(std::string_view message, std::source_location location) {
  write_stderr(check_failure_report(current_thread_name(), message, location));
  exit_with_failure();
}

void exit_with_error(std::string_view message) {
  std::string line = "error: ";
  line += message;
  line += '\n';
  write_stderr(line);
  exit_with_failure();
}

}  // namespace check_harness
