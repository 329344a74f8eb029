// Process start-up: the standard descriptors, the broken-pipe policy, the
// crash handlers and the recorded arguments, then the program's entry.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"
#include "cli/command_line.hpp"
#include "crash/abort_report.hpp"
#include "crash/crash_signals.hpp"
#include "crash/process_exit.hpp"
#include "crash/thread_identity.hpp"
#include "text/text.hpp"
#include "threads/thread_start_hook.hpp"

namespace check_harness {
namespace {

// A closed standard descriptor would be taken by the next file the process
// opens, and reports or errors would then land in that file.
void keep_standard_descriptors_open() {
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

void check_and_record_arguments(int argc, char** argv) {
  std::vector<std::string> recorded;
  for (int index = 0; index < argc; ++index) {
    std::string argument = argv[index] != nullptr ? argv[index] : "";
    if (!is_valid_utf8(argument)) {
      fail_check("command-line argument " + std::to_string(index) +
                     " is not valid UTF-8: " + detail::quote(argument),
                 std::source_location::current());
    }
    recorded.push_back(std::move(argument));
  }
  record_arguments(std::move(recorded));
}

}  // namespace

int start_runtime(int argc, char** argv, void (*entry)(), SigpipePolicy policy) {
  name_current_thread_main();
  // Settled while the main thread is the only one, before the program or the
  // harness starts any other.
  (void)interposition_opted_out();
  install_crash_handlers();
  keep_standard_descriptors_open();
  if (policy == SigpipePolicy::Ignore)
    std::signal(SIGPIPE, SIG_IGN);
  try {
    check_and_record_arguments(argc, argv);
    entry();
  } catch (...) {
    write_stderr(describe_abort(current_thread_name(), std::current_exception()).report);
    exit_with_failure();
  }
  flush_standard_output();
  return 0;
}

}  // namespace check_harness
