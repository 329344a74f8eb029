// The harness as a user meets it: the fixture executable's whole reports,
// exit statuses, capture modes, the terminate dump, and output errors on a
// closed, full or abandoned standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "executables.hpp"
#include "test_support.hpp"

// POSIX leaves it to the program to declare this variable. `run_with_stdout` reads it to build the
// child's environment.
extern char** environ;

namespace {

using test_support::kElfCheck;
using test_support::kFixture;

using test_support::hermetic_options;

// Both parameters are taken by value: the program's path is put in front of `args`, and `env` is
// moved on.
test_support::ProcessResult run_fixture(std::vector<std::string> args,
                                        std::map<std::string, std::optional<std::string>> env = {}) {
  args.insert(args.begin(), kFixture);
  return test_support::run_process(args, hermetic_options(std::move(env)));
}

class HarnessBlackBox : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests of this class need no check of
  // their own for a missing fixture.
  void SetUp() override {
    if (kFixture.empty())
      GTEST_SKIP() << "the harness fixture is not built";
  }
};

// Shared by the serial and the parallel test. A block holds what the case printed, stdout and
// stderr together, followed by the failure. `fails_with_message` has no block and appears only in
// the closing list of names. Control characters come through unchanged, while invalid UTF-8 is
// replaced by U+FFFD, the bytes EF BF BD. The positions, such as 43:3, are places in the fixture's
// source.
const std::string kFailuresSection =
    "\nfailures:\n"
    "\n---- tests::fails_by_check stdout ----\n"
    "thread 'tests::fails_by_check' failed at tests/fixture/harness_fixture.cpp:43:3:\n"
    "assertion failed: left + 1 == 3\n"
    "\n---- tests::fails_by_check_eq stdout ----\n"
    "thread 'tests::fails_by_check_eq' failed at tests/fixture/harness_fixture.cpp:48:3:\n"
    "assertion `left == right` failed\n"
    "  left: 4\n"
    " right: 5\n"
    "\n---- tests::fails_by_check_ok stdout ----\n"
    "thread 'tests::fails_by_check_ok' failed at tests/fixture/harness_fixture.cpp:53:3:\n"
    "a step that had to succeed returned an error: \"table not found\"\n"
    "\n---- tests::prints_and_fails stdout ----\n"
    "printed to stdout\n"
    "printed to stderr\n"
    "thread 'tests::prints_and_fails' failed at tests/fixture/harness_fixture.cpp:68:3:\n"
    "assertion failed: the check after printing\n"
    "\n---- tests::prints_awkward_bytes stdout ----\n"
    "cdata end ]]> and pi <?xml?>\n"
    "quotes \" ' and backslash \\\n"
    "controls \x01\x1b[0m tab\t bell\x07 del\x7f\n"
    "invalid \xEF\xBF\xBD\xEF\xBF\xBD( truncated \xEF\xBF\xBD\n"
    "thread 'tests::prints_awkward_bytes' failed at tests/fixture/harness_fixture.cpp:77:3:\n"
    "assertion failed: awkward output\n"
    "\n---- tests::throws_exception stdout ----\n"
    "thread 'tests::throws_exception' failed with an uncaught exception of type std::runtime_error:\n"
    "plain runtime error\n"
    "\n"
    "\nfailures:\n"
    "    tests::fails_by_check\n"
    "    tests::fails_by_check_eq\n"
    "    tests::fails_by_check_ok\n"
    "    tests::fails_with_message\n"
    "    tests::prints_and_fails\n"
    "    tests::prints_awkward_bytes\n"
    "    tests::throws_exception\n";

// `{d}` is what `mask_duration` leaves in place of the time taken. The counts add up to the 13
// tests of the report's head: 4 + 7 + 2.
const std::string kSummary =
    "\ntest result: FAILED. 4 passed; 7 failed; 2 ignored; 0 measured; 0 filtered out; finished in {d}\n\n";

// Must stay below the two strings it is joined from. Globals of one source file are initialised in
// the order of their definitions, so higher up it would read strings not yet constructed.
const std::string kSerialReport =
    "\nrunning 13 tests\n"
    "test tests::fails_by_check ... FAILED\n"
    "test tests::fails_by_check_eq ... FAILED\n"
    "test tests::fails_by_check_ok ... FAILED\n"
    "test tests::fails_with_message ... FAILED\n"
    "test tests::ignored_plain ... ignored\n"
    "test tests::ignored_with_message ... ignored, needs a slow disk\n"
    "test tests::passes ... ok\n"
    "test tests::prints_and_fails ... FAILED\n"
    "test tests::prints_awkward_bytes ... FAILED\n"
    "test tests::prints_then_passes ... ok\n"
    "test tests::sleeps ... ok\n"
    "test tests::starts_printing_thread ... ok\n"
    "test tests::throws_exception ... FAILED\n" +
    kFailuresSection + kSummary;

TEST_F(HarnessBlackBox, SerialRunReportsInRegistryOrder) {
  const auto result = run_fixture({"--test-threads=1"});
  // 101 is the harness's status for a run with failures, where the GoogleTest front end gives 1.
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(test_support::mask_duration(result.out), kSerialReport);
  // The cases that print to stderr are captured too, so nothing may reach the real one.
  EXPECT_EQ(result.err, "");
}

// Results and failure blocks come in completion order with several threads;
// sorting both makes a parallel report comparable with the serial one.
std::string sort_completion_order(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream stream(report);
  // `getline` drops the line end, and it is put back so that lines can be compared and joined as
  // they stood.
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line + "\n");
  const auto first_result =
      std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("test "); });
  // The results end at the first blank line. The `test result:` line begins with `test ` as well,
  // but it lies beyond that line and stays out of the sort.
  const auto results_end = std::find(first_result, lines.end(), "\n");
  std::sort(first_result, results_end);

  // Blocks of the first failures listing: each starts at a "---- " line.
  auto heading = std::find(results_end, lines.end(), "failures:\n");
  if (heading == lines.end())
    return report;
  // The heading occurs twice: first above the blocks, then above the plain list of names.
  auto second_heading = std::find(heading + 1, lines.end(), "failures:\n");
  std::vector<std::string> blocks;
  // `heading + 1` is the blank line under the heading, so the first block starts at `heading + 2`.
  // Two blank lines stand before the second heading. The loop takes the first of them into the
  // last block and leaves the other, so every block ends in one blank line and they can change
  // places freely.
  for (auto line = heading + 2; line < second_heading - 1; ++line) {
    if (line->starts_with("---- "))
      blocks.emplace_back();
    // Lines before the first `---- ` line belong to no block, and `back()` on an empty vector
    // would be undefined.
    if (!blocks.empty())
      blocks.back() += *line;
  }
  // A block begins with its heading, so sorting whole blocks sorts them by test name.
  std::sort(blocks.begin(), blocks.end());
  std::string sorted;
  for (auto line = lines.begin(); line != heading + 2; ++line)
    sorted += *line;
  for (const std::string& block : blocks)
    sorted += block;
  // The tail is copied unsorted from the blank line on. The closing list of names must therefore
  // come in the same order whatever the number of threads.
  for (auto line = second_heading - 1; line != lines.end(); ++line)
    sorted += *line;
  return sorted;
}

TEST_F(HarnessBlackBox, ParallelRunHasTheSameContentInCompletionOrder) {
  // The thread count comes from the environment here, with no `--test-threads` argument. The
  // expected text goes through the same sort as the real one, so only a difference in content can
  // fail the test.
  const auto result = run_fixture({}, {{"VORN_CHECK_THREADS", "4"}});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(sort_completion_order(test_support::mask_duration(result.out)),
            sort_completion_order(kSerialReport));
}

TEST_F(HarnessBlackBox, ShowOutputListsEverySuccess) {
  // The names are matched as parts: `passes` selects `tests::passes` and
  // `tests::prints_then_passes`, and `starts_printing` selects one more. That makes 3 of 13, hence
  // 10 filtered out. `tests::passes` prints nothing, so it is listed but has no block.
  const auto result = run_fixture({"--test-threads=1", "--show-output", "passes", "starts_printing"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      test_support::mask_duration(result.out),
      "\nrunning 3 tests\n"
      "test tests::passes ... ok\n"
      "test tests::prints_then_passes ... ok\n"
      "test tests::starts_printing_thread ... ok\n"
      "\nsuccesses:\n"
      "\n---- tests::prints_then_passes stdout ----\n"
      "hello from stdout\nhello from stderr\n"
      "\n---- tests::starts_printing_thread stdout ----\n"
      "printed by a helper thread\n"
      "\n"
      "\nsuccesses:\n"
      "    tests::passes\n"
      "    tests::prints_then_passes\n"
      "    tests::starts_printing_thread\n"
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 10 filtered out; finished in {d}\n\n");
}

TEST_F(HarnessBlackBox, NoCaptureSendsOutputStraightThrough) {
  const auto result = run_fixture({"--test-threads=1", "--no-capture", "prints_and_fails"});
  EXPECT_EQ(result.status, 101);
  // The case's output lands right after `... `, and the result follows on a line of its own. As
  // nothing was captured, the first `failures:` heading has no block beneath it.
  EXPECT_EQ(test_support::mask_duration(result.out),
            "\nrunning 1 test\n"
            "test tests::prints_and_fails ... printed to stdout\n"
            "FAILED\n"
            "\nfailures:\n"
            "\nfailures:\n"
            "    tests::prints_and_fails\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 12 filtered out; finished in "
            "{d}\n\n");
  // `regex_match` needs the whole of stderr to fit, so the printed line and the failure must come
  // in this order with nothing around them.
  EXPECT_TRUE(std::regex_match(result.err, std::regex("printed to stderr\n"
                                                      "thread 'tests::prints_and_fails' failed at "
                                                      "tests/fixture/harness_fixture.cpp:68:3:\n"
                                                      "assertion failed: the check after printing\n")))
      << result.err;
}

TEST_F(HarnessBlackBox, TerminateDumpsTheCapturedOutputBeforeDying) {
  for (const char* threads : {"--test-threads=1", "--test-threads=2"}) {
    // FIXTURE_SET makes the fixture offer the case that terminates; it is not among the 13 tests
    // of the usual runs.
    const auto result = run_fixture({threads, "calls_terminate"}, {{"FIXTURE_SET", "terminate"}});
    EXPECT_EQ(result.signal, SIGABRT) << threads;
    // With one thread the name is written before the case runs, so it is already out when the
    // process dies. With two, a line is written only with its result, which never comes.
    const std::string expected_line =
        std::string(threads).ends_with("=1") ? "test tests::calls_terminate ... " : "";
    // The process dies by SIGABRT in the middle of the case, so the captured text has to be
    // written out before that or it would be lost. There is no summary.
    EXPECT_EQ(result.out, "\nrunning 1 test\n" + expected_line + "about to terminate\n") << threads;
    EXPECT_EQ(result.err,
              "thread 'tests::calls_terminate' failed: terminate called without an active exception\n");
  }
}

TEST_F(HarnessBlackBox, EnsureTimeFailsASlowCase) {
  // The case sleeps for 120 ms, which is over its limit. It fails by time alone, and such failures
  // get a heading of their own.
  const auto result = run_fixture({"-Zunstable-options", "--ensure-time", "--test-threads=1", "sleeps"},
                                  {{"VORN_CHECK_UNSTABLE", "1"}, {"FIXTURE_SLEEP_MS", "120"}});
  EXPECT_EQ(result.status, 101);
  // Masks the time shown per case, so that ` <0.120s>` becomes ` <{t}>`. `mask_duration` has dealt
  // with the total before that.
  const std::regex times(R"( <[0-9]+\.[0-9]{3}s>)");
  EXPECT_EQ(std::regex_replace(test_support::mask_duration(result.out), times, " <{t}>"),
            "\nrunning 1 test\n"
            "test tests::sleeps ... FAILED (time limit exceeded) <{t}>\n"
            "\nfailures (time limit exceeded):\n"
            "\nfailures (time limit exceeded):\n"
            "    tests::sleeps\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 12 filtered out; finished in "
            "{d}\n\n");
}

TEST_F(HarnessBlackBox, ShuffleSeedReproducesItsOrder) {
  // Selects five cases: two by `passes`, two by `ignored` and one by `sleeps`. None of them fails,
  // so the status is 0.
  const std::vector<std::string> args = {
      "-Zunstable-options", "--shuffle-seed=7", "--test-threads=1", "passes", "ignored", "sleeps"};
  const auto first = run_fixture(args, {{"VORN_CHECK_UNSTABLE", "1"}});
  const auto second = run_fixture(args, {{"VORN_CHECK_UNSTABLE", "1"}});
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.out.starts_with("\nrunning 5 tests (shuffle seed: 7)\n")) << first.out;
  // The two runs are compared with each other and not with a fixed order, so a change of the
  // shuffling itself needs no change here.
  EXPECT_EQ(test_support::mask_duration(first.out), test_support::mask_duration(second.out));
}

TEST_F(HarnessBlackBox, ListingNamesEveryCase) {
  const auto result = run_fixture({"--list"});
  EXPECT_EQ(result.status, 0);
  // Ignored cases are listed like the others, and the total of 13 agrees with the head of the
  // serial report.
  EXPECT_EQ(result.out,
            "tests::fails_by_check: test\ntests::fails_by_check_eq: test\ntests::fails_by_check_ok: test\n"
            "tests::fails_with_message: test\ntests::ignored_plain: test\ntests::ignored_with_message: test\n"
            "tests::passes: test\ntests::prints_and_fails: test\ntests::prints_awkward_bytes: test\n"
            "tests::prints_then_passes: test\ntests::sleeps: test\ntests::starts_printing_thread: test\n"
            "tests::throws_exception: test\n\n13 tests, 0 benchmarks\n");
}

TEST_F(HarnessBlackBox, RefusalsAndAbortsOutsideCases) {
  // `stderr_pattern` is a regular expression for the whole of stderr, so dots meant literally are
  // escaped.
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    std::string stderr_pattern;
  };
  // Line and column of the harness's own sources are left open as `[0-9]+`, so edits there do not
  // break the rows. In the last row the literal is split after `\xFF`, because the `e` of `es` is
  // a hex digit and would be read as part of the escape. The four backslashes in its pattern stand
  // for the single one printed.
  const Row rows[] = {
      {{"--test-threads", "0"}, {}, "error: argument for --test-threads must not be 0\n"},
      {{"passes"},
       {{"VORN_CHECK_THREADS", "many"}},
       "thread 'main' failed at crates/check-harness/src/run/harness\\.cpp:[0-9]+:[0-9]+:\n"
       "VORN_CHECK_THREADS is `many`, should be a positive integer\\.\n"},
      {{"passes"},
       {{"VORN_CHECK_REUSE_THREADS", "yes"}},
       "thread 'main' failed at crates/check-harness/src/run/harness\\.cpp:[0-9]+:[0-9]+:\n"
       "VORN_CHECK_REUSE_THREADS is `yes`, should be 0 or 1\\.\n"},
      {{"passes"},
       {{"VORN_CHECK_JSON_FAILURES", "true"}},
       "thread 'main' failed at crates/check-harness/src/run/harness\\.cpp:[0-9]+:[0-9]+:\n"
       "VORN_CHECK_JSON_FAILURES is `true`, should be 0 or 1\\.\n"},
      {{"pass\xFF"
        "es"},
       {},
       "thread 'main' failed at crates/check-harness/src/start/runtime\\.cpp:[0-9]+:[0-9]+:\n"
       "command-line argument 1 is not valid UTF-8: \"pass\\\\xffes\"\n"},
  };
  for (const Row& row : rows) {
    const auto result = run_fixture(row.args, row.env);
    EXPECT_EQ(result.status, 101) << row.stderr_pattern;
    // Each refusal comes before the `running` line, so stdout stays empty.
    EXPECT_EQ(result.out, "") << row.stderr_pattern;
    EXPECT_TRUE(std::regex_match(result.err, std::regex(row.stderr_pattern))) << result.err;
  }
}

TEST_F(HarnessBlackBox, LogFileWarningHasNoLineEnd) {
  test_support::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  // With `--exact` the whole name must match; otherwise `tests::passes` would be taken as a part
  // of a name.
  const auto result = run_fixture({"--logfile", log, "--exact", "tests::passes"});
  EXPECT_EQ(result.status, 0);
  // An exact comparison, so a line end added to the warning would fail here.
  EXPECT_EQ(result.err, "warning: `--logfile` is deprecated");
  std::ifstream file(log);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "ok tests::passes\n");
}

// ---------------------------------------------------------------------------
// Standard output that is closed, full, or a pipe nobody reads.

enum class Stdout { Closed, Full, AbandonedPipe };

// The defaults show which way the child ended: `status` stays -1 unless it exited, and `signal`
// stays 0 unless a signal killed it.
struct Ended {
  int status = -1;
  int signal = 0;
  std::string err;
};

// Starts `argv` with its standard output set up as `mode` says, collects its stderr and waits for
// it. `argv[0]` must be a path, since `posix_spawn` does not search PATH.
Ended run_with_stdout(const std::vector<std::string>& argv, Stdout mode) {
  int err_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC keeps the pipes' own descriptors out of the started program. If it inherited the
  // read end of `out_pipe`, the pipe would still have a reader and writing to it would not fail.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not carry the close-on-exec flag, so descriptor 2 stays open in the
  // program while the original closes.
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  switch (mode) {
    case Stdout::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case Stdout::Full:
      // On Linux every write to /dev/full fails with ENOSPC, as on a full disk.
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Stdout::AbandonedPipe:
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
      break;
  }
  // The reader is gone before the child starts: its first write fails.
  ::close(out_pipe[0]);

  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Settings of the harness or the fixture in the caller's shell would change what the child
    // does, so they are left out.
    if (text.starts_with("VORN_CHECK_") || text.starts_with("FIXTURE_"))
      continue;
    env_strings.emplace_back(text);
  }
  // The pointers are taken only after `env_strings` is complete. Adding a string later could move
  // the others and leave these pointers dangling.
  std::vector<char*> env;
  for (std::string& entry : env_strings)
    env.push_back(entry.data());
  env.push_back(nullptr);
  // `posix_spawn` wants pointers to non-const characters, so the arguments are copied. Both arrays
  // must end in a null pointer.
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& arg : args)
    arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  ::close(out_pipe[1]);
  // `posix_spawn` returns the error number itself. The check comes after the file actions and the
  // write ends have been released.
  if (rc != 0)
    throw std::runtime_error("posix_spawn");
  Ended ended;
  char buffer[4096];
  ssize_t n = 0;
  // Reads until end of file, which comes only once no write end is open; that is why the parent
  // closed its own copy first. Waiting for the child before reading could hang, as a child that
  // fills the pipe blocks until someone reads.
  while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0)
    ended.err.append(buffer, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit code is meaningful only if the child exited, and the signal number only if one killed
  // it, so each is read behind its own test.
  if (WIFEXITED(status))
    ended.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    ended.signal = WTERMSIG(status);
  return ended;
}

TEST(HarnessStdout, ClosedFullOrAbandonedStandardOutput) {
  // The fixture with a passing selection, and the real executable.
  std::vector<std::vector<std::string>> programs = {{kElfCheck}};
  // A plain TEST, not one of HarnessBlackBox, so without the fixture the real executable is still
  // checked.
  if (!kFixture.empty())
    programs.push_back({kFixture, "--exact", "tests::passes"});
  for (const auto& program : programs) {
    const Ended closed = run_with_stdout(program, Stdout::Closed);
    // A closed standard output is no error: the run passes and says nothing about it.
    EXPECT_EQ(closed.status, 0) << program[0] << closed.err;
    EXPECT_EQ(closed.err, "") << program[0];

    const Ended full = run_with_stdout(program, Stdout::Full);
    // The tests themselves pass, so the 101 comes from the failed write alone.
    EXPECT_EQ(full.status, 101) << program[0];
    EXPECT_EQ(full.err, "error: No space left on device (os error 28)\n") << program[0];

    const Ended abandoned = run_with_stdout(program, Stdout::AbandonedPipe);
    // By default a write to a pipe without a reader kills the process with SIGPIPE. The harness
    // must instead see the write fail with EPIPE, error 32, and exit in the ordinary way.
    EXPECT_EQ(abandoned.signal, 0) << program[0];
    EXPECT_EQ(abandoned.status, 101) << program[0];
    EXPECT_EQ(abandoned.err, "error: Broken pipe (os error 32)\n") << program[0];

    // Listing reports the same error 28 in words of its own, so it is checked apart from the run,
    // on a copy of the command with `--list` added.
    std::vector<std::string> listing = program;
    listing.push_back("--list");
    const Ended listing_full = run_with_stdout(listing, Stdout::Full);
    EXPECT_EQ(listing_full.status, 101) << program[0];
    EXPECT_EQ(
        listing_full.err,
        "error: io error when listing tests: OsError { code: 28, message: \"No space left on device\" }\n")
        << program[0];
  }
}

}  // namespace
