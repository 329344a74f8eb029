// Death tests: the statement runs in a child forked from the test's thread;
// the child's standard error is read through a pipe and matched.
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <new>
#include <regex>
#include <string>

#include "gtest/gtest.h"

namespace {
// Set in a death test's child. The child is a fork of a process whose other
// threads (the harness's workers) did not come with it: what only they held
// looks leaked there, and a leak report would change the status the
// statement exits with. Thread-local, so that setting it writes to the page
// of the thread's own control block, which the child copies anyway, not to a
// page of data the parent wrote (each page a child writes is copied).
thread_local volatile std::sig_atomic_t in_death_test_child = 0;

// Death tests take turns: one child at a time in the whole process. A fork
// write-protects every page of the process; while the child lives, each page
// another worker writes is copied, and every such write, and the fork itself,
// flushes the TLB of the other CPU that runs the same process. Taking turns,
// the other workers wait here asleep instead, and the children still run on a
// CPU of their own. Its gain is the death-test row of docs/performance.md
// (microsoft/GSL's suite: 79 of its 113 tests are death tests).
//
// The turn has a page of its own that forks leave out of the child: the
// waiting workers and the release write to it while a child lives, and on a
// page the child shares each of those writes would copy it and flush the
// other CPU. No child touches it (takes_turns below).
std::mutex& death_test_turn() {
  static std::mutex* const turn = []() -> std::mutex* {
    const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* page = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
      return new std::mutex;
    (void)::madvise(page, size, MADV_DONTFORK);
    return new (page) std::mutex;
  }();
  return *turn;
}

// The process whose death tests take turns: the first to run one. A child of
// a fork, a death test's or the program's own, runs its death tests without
// waiting, since the turn it copied may be held by a thread it does not have.
std::atomic<pid_t> turn_taking_process{0};

bool takes_turns() {
  const pid_t self = ::getpid();
  pid_t first = 0;
  return turn_taking_process.compare_exchange_strong(first, self) || first == self;
}
}  // namespace

// LeakSanitizer asks this at exit; elsewhere nothing calls it.
extern "C" int __lsan_is_turned_off() {
  return in_death_test_child;
}

namespace testing {

bool ExitedWithCode::operator()(int status) const {
  return WIFEXITED(status) && WEXITSTATUS(status) == code_;
}

bool KilledBySignal::operator()(int status) const {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_;
}

namespace internal {
namespace {

// The child's status when the statement returned instead of dying.
constexpr int kReturned = 0x5a;

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

std::string status_text(int status) {
  if (WIFEXITED(status))
    return "exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(status);
}

}  // namespace

CheckOutcome check_death(const std::function<void()>& statement,
                         const std::function<bool(int)>& expected_exit, const std::string& pattern,
                         const char* statement_text, bool any_death) {
  std::unique_lock<std::mutex> turn;
  if (takes_turns())
    turn = std::unique_lock<std::mutex>(death_test_turn());
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0)
    return failure_text("Death test: could not create a pipe.");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return failure_text("Death test: could not fork.");
  }
  if (child == 0) {
    in_death_test_child = 1;
    // The turn's page is not in the child: nothing here may give it back.
    (void)turn.release();
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[1]);
    // The signal the statement may die of is its own, not the harness's report.
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      std::signal(signal, SIG_DFL);
    try {
      statement();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(kReturned);
  }
  ::close(pipe_fds[1]);
  const std::string error_output = read_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (turn.owns_lock())
    turn.unlock();
  const bool returned = WIFEXITED(status) && WEXITSTATUS(status) == kReturned;
  bool died_as_expected = false;
  if (!returned) {
    if (any_death)
      died_as_expected = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    else
      died_as_expected = expected_exit && expected_exit(status);
  }
  if (returned)
    return failure_text(std::string("Death test: ") + statement_text +
                        "\n    Result: failed to die.\n Error msg:\n" + error_output);
  if (!died_as_expected)
    return failure_text(std::string("Death test: ") + statement_text +
                        "\n    Result: died but not with expected " + (any_death ? "status" : "exit code") +
                        " (" + status_text(status) + ").\n Error msg:\n" + error_output);
  bool matched = false;
  try {
    matched = std::regex_search(error_output, std::regex(pattern, std::regex::extended));
  } catch (const std::regex_error&) {
    return failure_text("Death test: the pattern \"" + pattern + "\" is not a valid regular expression.");
  }
  if (!matched)
    return failure_text(
        std::string("Death test: ") + statement_text +
        "\n    Result: died but not with expected error.\n  Expected: contains regular expression \"" +
        pattern + "\"\nActual msg:\n" + error_output);
  return success();
}

}  // namespace internal
}  // namespace testing
