// Process start-up: descriptor repair, argument recording, and the boundary
// that turns an abort outside any case into a report and status 101.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace {

class RuntimeStart : public testing::Test {
 protected:
  // The threadsafe style runs each death test in a freshly executed copy of the test program, not
  // in a bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The entry is a plain function pointer, so the lambdas passed here cannot capture and reach test
// state through static variables. `args` is taken by value because argv points into its
// characters, which must stay writable and alive until start_runtime returns.
int start_with(std::vector<std::string> args, void (*entry)()) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  // Ends argv as main's argv ends; the null is not counted, so one argument gives a count of 1 and
  // two elements.
  argv.push_back(nullptr);
  return check_harness::start_runtime(static_cast<int>(args.size()), argv.data(), entry);
}

TEST_F(RuntimeStart, RecordsTheArgumentsAndReturnsZero) {
  static std::vector<std::string> seen;
  const int status = start_with({"/bin/program", "--exact", "caf\xC3\xA9"}, [] {
    const auto recorded = check_harness::recorded_arguments();
    // Copied, because the strings behind argv are gone once start_with returns.
    seen.assign(recorded.begin(), recorded.end());
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"/bin/program", "--exact", "caf\xC3\xA9"}));
}

TEST_F(RuntimeStart, AFailedCheckOutsideACaseIsReportedForMain) {
  EXPECT_EXIT(start_with({"program"}, [] { VORN_CHECK_EQ(1, 2); }), testing::ExitedWithCode(101),
              "^thread 'main' failed at tests/check-harness/runtime_test\\.cpp:[0-9]+:[0-9]+:\n"
              "assertion `left == right` failed\n  left: 1\n right: 2\n$");
}

TEST_F(RuntimeStart, AnExceptionOutsideACaseIsReportedForMain) {
  EXPECT_EXIT(start_with({"program"}, [] { throw std::runtime_error("escaped"); }),
              testing::ExitedWithCode(101),
              "^thread 'main' failed with an uncaught exception of type "
              "std::runtime_error:\nescaped\n$");
}

TEST_F(RuntimeStart, RefusesArgumentsThatAreNotUtf8) {
  static bool entered = false;
  // Arguments count from the program name as 0, so the bad one is 2. The byte C3 opens a two-byte
  // sequence that "(" cannot continue.
  EXPECT_EXIT(start_with({"program", "ok", "bad\xC3("}, [] { entered = true; }), testing::ExitedWithCode(101),
              "command-line argument 2 is not valid UTF-8: \"bad\\\\xc3\\(\"\n$");
  EXPECT_FALSE(entered);
}

TEST_F(RuntimeStart, ReopensClosedStandardDescriptorsOnTheNullDevice) {
  EXPECT_EXIT(
      {
        ::close(0);
        ::close(2);
        start_with({"program"}, [] {
          const bool open = ::fcntl(0, F_GETFD) != -1 && ::fcntl(2, F_GETFD) != -1;
          const bool read_write = (::fcntl(0, F_GETFL) & O_ACCMODE) == O_RDWR;
          // The exit status carries the result out of the child process, whose standard error was
          // closed above.
          std::_Exit(open && read_write ? 7 : 8);
        });
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
