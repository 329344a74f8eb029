/*
 * Starts the process for a run and ends it on failure. start_runtime prepares the thread name,
 * crash handlers and descriptors, records the arguments and then calls the entry function. What
 * escapes as an exception becomes an abort report on standard error. The failure exits share one
 * path that flushes standard output and leaves with status 101.
 */
#include "run/runtime.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"
#include "run/abort_report.hpp"
#include "run/crash_signals.hpp"
#include "run/stdio_capture.hpp"
#include "run/thread_identity.hpp"
#include "text/text.hpp"

namespace check_harness {
namespace {

// Allocated once and never freed, so the list stays readable even while static objects are
// destroyed.
std::vector<std::string>& arguments() {
  static auto* recorded = new std::vector<std::string>();
  return *recorded;
}

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A closed standard descriptor would be taken by the next file the process
// opens, and reports or errors would then land in that file.
void keep_standard_descriptors_open() {
  // open returns the lowest free descriptor, so going upwards normally fills the gap directly:
  // with 0 open and 1 closed it returns 1, and dup2 is not needed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1)
      continue;
    if (errno != EBADF)
      std::abort();
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened == -1)
      std::abort();
    if (opened != fd) {
      if (::dup2(opened, fd) == -1)
        std::abort();
      ::close(opened);
    }
  }
}

void record_arguments(int argc, char** argv) {
  std::vector<std::string>& recorded = arguments();
  // A repeated start replaces the list instead of appending to it.
  recorded.clear();
  for (int index = 0; index < argc; ++index) {
    std::string argument = argv[index] != nullptr ? argv[index] : "";
    if (!is_valid_utf8(argument)) {
      fail_check("command-line argument " + std::to_string(index) +
                     " is not valid UTF-8: " + detail::quote(argument),
                 std::source_location::current());
    }
    recorded.push_back(std::move(argument));
  }
}

void flush_standard_output() {
  std::cout.flush();
  std::fflush(stdout);
  // While capture is on `stdout` is the harness's stream; a caller that kept
  // the original may have left text in its buffer.
  std::fflush(original_stdout());
}

}  // namespace

void exit_with_failure() {
  flush_standard_output();
  // _Exit runs no static destructors or atexit handlers and need not flush stdio, hence the flush
  // just before it.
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

int start_runtime(int argc, char** argv, void (*entry)(), SigpipePolicy policy) {
  // Named first, so that a failure in any later step is reported under this name.
  name_current_thread_main();
  install_crash_handlers();
  keep_standard_descriptors_open();
  if (policy == SigpipePolicy::Ignore)
    std::signal(SIGPIPE, SIG_IGN);
  try {
    // Inside the try, so that an exception raised over a bad argument is reported like one from
    // the entry function.
    record_arguments(argc, argv);
    entry();
  } catch (...) {
    write_stderr(describe_abort(current_thread_name(), std::current_exception()).report);
    exit_with_failure();
  }
  flush_standard_output();
  return 0;
}

std::span<const std::string> recorded_arguments() {
  return arguments();
}

}  // namespace check_harness
