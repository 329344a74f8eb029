// The run loop with injected spawn, time-out length and formatters: ordering,
// time-out warnings, the spawn fallback, fail fast, capture and outcomes.
#include "run/run_loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "capture/capture.hpp"
#include "crash/thread_identity.hpp"
#include "threads/thread_start_hook.hpp"

namespace {

using namespace std::chrono_literals;
using check_harness::CheckCase;
using check_harness::CompletedCase;
using check_harness::ConsoleState;
using check_harness::ExpectedAbort;
using check_harness::LoopSettings;
using check_harness::Outcome;
using check_harness::RunnerResult;

// One log for the main thread's events and the case threads' steps, so that
// their interleaving can be checked.
std::mutex log_mutex;
std::vector<std::string> shared_log;

// Called from case threads as well as from the formatter, hence the lock. The line is taken by
// value and moved in, so the caller builds its text before the lock is held.
void log_line(std::string line) {
  std::lock_guard guard(log_mutex);
  shared_log.push_back(std::move(line));
}

// Hands over the log and leaves an empty one in a single step under the lock, so a line that
// another thread adds at that moment lands either in the returned log or in the next one, and is
// not lost.
std::vector<std::string> take_log() {
  std::lock_guard guard(log_mutex);
  return std::exchange(shared_log, {});
}

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok:
      return "ok";
    case Outcome::Failed:
      return "failed";
    case Outcome::FailedWithMessage:
      return "failed-with-message";
    case Outcome::Ignored:
      return "ignored";
    case Outcome::TimedOut:
      return "timed-out";
    case Outcome::Bench:
      return "bench";
  }
  // Reached just for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new outcome has no name here.
  return "?";
}

// A formatter that turns the events of a run into lines of the shared log, such as "finish
// tests::a ok", and keeps the completed cases for closer checks. The two hooks let a test act in
// the middle of a run. Each event is logged before its hook is called, so whatever the hook sets
// free can log its own lines only after the event.
class Recorder : public check_harness::Formatter {
 public:
  // Copies in the order of completion. With several threads this need not be the order in which
  // the cases were listed, so tests then look cases up by name.
  std::vector<CompletedCase> finished;
  std::function<void(const CheckCase&)> on_timeout;
  std::function<void(const CheckCase&)> on_started;

  void discovery_started() override {}
  void case_discovered(const CheckCase&) override {}
  void discovery_finished(std::size_t, std::size_t, std::size_t) override {}
  void run_started(std::size_t count, std::optional<std::uint64_t>) override {
    log_line("run " + std::to_string(count));
  }
  void case_started(const CheckCase& desc) override {
    log_line(std::string("start ") + desc.name);
    if (on_started)
      on_started(desc);
  }
  void case_timed_out(const CheckCase& desc) override {
    log_line(std::string("timeout ") + desc.name);
    if (on_timeout)
      on_timeout(desc);
  }
  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    log_line(std::string("finish ") + done.desc.name + " " + outcome_name(done.result.outcome));
    finished.push_back(done);
  }
  void run_finished(const ConsoleState& state) override {
    log_line("end " + std::to_string(state.passed) + " passed " + std::to_string(state.failed) + " failed " +
             std::to_string(state.ignored) + " ignored");
  }
};

// Sets just the name and the runner; a test that needs an ignored case, an expected abort or
// another kind changes that field on the returned value.
CheckCase make_case(const char* name, check_harness::Runner runner) {
  CheckCase check;
  check.name = name;
  check.runner = runner;
  return check;
}

// An output whose text is thrown away, for runs that are judged by the recorder. The descriptor is
// declared before the output because members are initialised in the order of declaration and the
// output is built from it.
struct NullConsole {
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  check_harness::Output out{fd};
  ~NullConsole() { ::close(fd); }
};

// Runs through here reuse workers, as the harness's entries do by default;
// CTest runs these tests a second time with VORN_CHECK_REUSE_THREADS=0, and
// every run then starts a thread per case and must behave the same.
bool reuse_asked() {
  const char* setting = std::getenv("VORN_CHECK_REUSE_THREADS");
  return setting == nullptr || std::string_view(setting) != "0";
}

ConsoleState run(std::vector<CheckCase> cases, LoopSettings settings, Recorder& recorder) {
  // Joined by "or", so the environment can add reuse but not take it away: a test that sets
  // reuse_threads itself gets workers even when the variable is 0.
  settings.case_settings.reuse_threads = settings.case_settings.reuse_threads || reuse_asked();
  // Declared before the fan-out that refers to its output, and so destroyed after it.
  NullConsole console;
  check_harness::EventFanOut events(console.out, {&recorder});
  return check_harness::execute_run({std::move(cases), 0}, std::nullopt, settings, events);
}

class RunLoopTest : public testing::Test {
 protected:
  // Runs before each test. The capture streams must be in place before a case prints, and taking
  // the log with its result ignored drops lines that an earlier test left behind.
  void SetUp() override {
    check_harness::install_capture_streams();
    take_log();
  }
};

RunnerResult logs_step_a() {
  log_line("ran tests::a");
  return {};
}
RunnerResult logs_step_b() {
  log_line("ran tests::b");
  return {};
}
RunnerResult fails_plainly() {
  log_line("ran tests::fails");
  VORN_CHECK(1 + 1 == 3);
  return {};
}

// Shared by several tests, so a test that uses the blocking case must set it to false before its
// run; a value left at true would let the case return at once and prove nothing.
std::atomic<bool> release_blocked{false};
std::atomic<bool> blocked_finished{false};

// Polls once a millisecond until another thread or a formatter hook sets the flag. A run that
// waits for this case therefore lasts until somebody releases it.
RunnerResult blocks_until_released() {
  while (!release_blocked.load())
    std::this_thread::sleep_for(1ms);
  blocked_finished = true;
  return {};
}

// With a new thread per case, each start is reported before the case runs;
// reused workers report it with the case's result, or while the case still
// runs when it takes longer than the main thread's report tick (below).
TEST_F(RunLoopTest, OneThreadStartsEachCaseBeforeItsResultAndReportsInOrder) {
  Recorder recorder;
  LoopSettings settings;
  // With one case at a time the order of the events is fixed, so whole logs can be compared.
  settings.concurrency = 1;
  run({make_case("tests::a", &logs_step_a), make_case("tests::b", &logs_step_b)}, settings, recorder);
  std::vector<std::string> log = take_log();
  if (!reuse_asked()) {
    EXPECT_EQ(log, (std::vector<std::string>{"run 2", "start tests::a", "ran tests::a", "finish tests::a ok",
                                             "start tests::b", "ran tests::b", "finish tests::b ok",
                                             "end 2 passed 0 failed 0 ignored"}));
    return;
  }
  // Gives the size of the log for a line that is absent. A missing "ran" line therefore fails the
  // comparisons below, and a missing "finish" line is caught by the comparison of the whole log.
  const auto position = [&log](std::string_view line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  EXPECT_LT(position("ran tests::a"), position("finish tests::a ok"));
  EXPECT_LT(position("ran tests::b"), position("finish tests::b ok"));
  // A worker may log its "ran" line before or after the main thread logs the start, so these lines
  // are taken out before the order of the rest is compared.
  std::erase_if(log, [](const std::string& line) { return line.starts_with("ran "); });
  EXPECT_EQ(log, (std::vector<std::string>{"run 2", "start tests::a", "finish tests::a ok", "start tests::b",
                                           "finish tests::b ok", "end 2 passed 0 failed 0 ignored"}));
}

// A case that hangs shows: its start is reported while it runs.
TEST_F(RunLoopTest, OneThreadReportsTheStartOfACaseThatRunsLong) {
  release_blocked = false;
  Recorder recorder;
  // The case can end only after its start has been reported. If the loop held the start back until
  // the result came, neither side would move and this test would hang instead of passing.
  recorder.on_started = [](const CheckCase&) { release_blocked = true; };
  LoopSettings settings;
  settings.concurrency = 1;
  run({make_case("tests::blocked", &blocks_until_released)}, settings, recorder);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"run 1", "start tests::blocked", "finish tests::blocked ok",
                                                  "end 1 passed 0 failed 0 ignored"}));
}

// Passed cases are kept only for a report that lists them; either way they are
// counted and every format sees each one finish.
TEST_F(RunLoopTest, PassedCasesAreKeptOnlyWhenAsked) {
  // Both rounds run the same three cases, two that pass and one that fails. Just the size of the
  // successes list may differ, 2 against 0; the counts, the kept failure and the logged events
  // stay the same.
  for (const bool keep : {true, false}) {
    Recorder recorder;
    LoopSettings settings;
    settings.keep_successes = keep;
    const ConsoleState state = run({make_case("tests::a", &logs_step_a), make_case("tests::b", &logs_step_b),
                                    make_case("tests::fails", &fails_plainly)},
                                   settings, recorder);
    EXPECT_EQ(state.passed, 2u);
    EXPECT_EQ(state.successes.size(), keep ? 2u : 0u);
    EXPECT_EQ(state.failures.size(), 1u);
    const std::vector<std::string> log = take_log();
    // Counts the finish lines of the passed cases: the failed case's line ends in "failed" and the
    // closing line in "ignored", so neither is included.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.ends_with(" ok"); }),
        2);
  }
}

TEST_F(RunLoopTest, FailFastStopsAfterTheFirstFailureWithOneThread) {
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 1;
  settings.fail_fast = true;
  const ConsoleState state =
      run({make_case("tests::a", &logs_step_a), make_case("tests::fails", &fails_plainly),
           make_case("tests::b", &logs_step_b)},
          settings, recorder);
  std::vector<std::string> log = take_log();
  // The third case was waiting behind the failure and must not have been started at all, which its
  // missing log line shows.
  EXPECT_EQ(std::count(log.begin(), log.end(), "ran tests::b"), 0);
  if (reuse_asked()) {
    // The starts come with the results (see the test above).
    std::erase_if(log, [](const std::string& line) { return line.starts_with("ran "); });
    EXPECT_EQ(log,
              (std::vector<std::string>{"run 3", "start tests::a", "finish tests::a ok", "start tests::fails",
                                        "finish tests::fails failed", "end 1 passed 1 failed 0 ignored"}));
  } else {
    EXPECT_EQ(log, (std::vector<std::string>{
                       "run 3", "start tests::a", "ran tests::a", "finish tests::a ok", "start tests::fails",
                       "ran tests::fails", "finish tests::fails failed", "end 1 passed 1 failed 0 ignored"}));
  }
  // The total is the number of cases planned, so it stays 3 although just two of them finished.
  EXPECT_EQ(state.total, 3u);
}

// Fails by returning an error and not by a failed check, which gives the outcome FailedWithMessage
// and the bare text "refused" as its message.
RunnerResult fails_at_once() {
  return std::unexpected("refused");
}

TEST_F(RunLoopTest, FailFastAbandonsRunningCasesWithSeveralThreads) {
  release_blocked = false;
  blocked_finished = false;
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 2;
  settings.fail_fast = true;
  // The blocked case takes one of the two places and the failing case the other. The failure must
  // end the run while the first still spins, so the log has a start but no finish for the blocked
  // case and nothing at all for tests::a, which was still waiting.
  const ConsoleState state =
      run({make_case("tests::blocked", &blocks_until_released), make_case("tests::fails", &fails_at_once),
           make_case("tests::a", &logs_step_a)},
          settings, recorder);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"run 3", "start tests::blocked", "start tests::fails",
                                                  "finish tests::fails failed-with-message",
                                                  "end 0 passed 1 failed 0 ignored"}));
  ASSERT_EQ(state.failures.size(), 1u);
  EXPECT_EQ(state.failures[0].result.message, "refused");
  // The abandoned case still finishes and delivers into a queue that outlives the run.
  release_blocked = true;
  while (!blocked_finished.load())
    std::this_thread::sleep_for(1ms);
  // The flag is set before the runner returns, so seeing it does not mean that the result has been
  // delivered. The short sleep leaves time for that last step while the test still runs.
  std::this_thread::sleep_for(20ms);
}

TEST_F(RunLoopTest, WarnsOnceWhenACaseOutlivesItsDeadline) {
  release_blocked = false;
  Recorder recorder;
  // Released only after its warning, so the warning cannot be missed; waiting
  // a little longer shows that it does not repeat.
  recorder.on_timeout = [](const CheckCase& desc) {
    // The other case shares the same limit, and a warning about it must not release the blocked
    // one.
    if (std::string_view(desc.name) != "tests::blocked")
      return;
    // The hook is called from within the run loop, so sleeping here would hold up the loop and
    // hide a repeated warning. A separate thread waits instead: 400 ms is more than twice the
    // limit of 150 ms, long enough for a second warning to show up. The thread can be detached
    // because it touches just a global flag.
    std::thread([] {
      std::this_thread::sleep_for(400ms);
      release_blocked = true;
    }).detach();
  };
  LoopSettings settings;
  settings.concurrency = 2;
  settings.time_out_warning_after = 150ms;
  run({make_case("tests::blocked", &blocks_until_released), make_case("tests::a", &logs_step_a)}, settings,
      recorder);
  const std::vector<std::string> log = take_log();
  const auto position = [&log](std::string_view line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  // Exactly one: zero would mean that the deadline was missed, two that it was set again after the
  // warning.
  EXPECT_EQ(std::count(log.begin(), log.end(), "timeout tests::blocked"), 1) << testing::PrintToString(log);
  EXPECT_LT(position("start tests::a"), position("timeout tests::blocked"));
  EXPECT_LT(position("timeout tests::blocked"), position("finish tests::blocked ok"));
  EXPECT_EQ(log.back(), "end 2 passed 0 failed 0 ignored");
}

TEST_F(RunLoopTest, NoDeadlinesWithOneThread) {
  release_blocked = false;
  // The run holds this thread until the case returns, so the release has to come from another one.
  // The case then lasts about 150 ms, fifteen times the warning limit of 10 ms, and still no
  // time-out line may appear.
  std::thread releaser([] {
    std::this_thread::sleep_for(150ms);
    release_blocked = true;
  });
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 1;
  settings.time_out_warning_after = 10ms;
  run({make_case("tests::blocked", &blocks_until_released)}, settings, recorder);
  // A thread object that is still joinable when destroyed ends the process, so the join comes
  // before the checks.
  releaser.join();
  for (const std::string& line : take_log())
    EXPECT_EQ(line.find("timeout"), std::string::npos) << line;
}

// Set by a test before its run starts and then compared by the case with the id of the thread it
// finds itself on.
std::thread::id main_thread_id;
std::atomic<int> spawn_calls{0};

// Has the signature of pthread_create so that it can take its place in the loop settings. Like
// pthread_create it returns the error number and does not set errno.
int refuse_for_lack_of_resources(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  ++spawn_calls;
  return EAGAIN;
}

int refuse_first_then_spawn(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                            void* argument) {
  // The increment yields the old value, so the first call sees 0 and is refused, and the calls
  // after it create real threads. The counter has to be reset to 0 before a run.
  if (spawn_calls++ == 0)
    return EAGAIN;
  return ::pthread_create(thread, attributes, start, argument);
}

// Prints which thread it is on, then fails deliberately, so that the output also holds a failure
// report with the name the case runs under.
RunnerResult reports_its_thread() {
  std::cout << (std::this_thread::get_id() == main_thread_id ? "on the calling thread" : "on its own thread");
  VORN_CHECK(false);
  return {};
}

TEST_F(RunLoopTest, RunsOnTheCallingThreadWhenTheSystemLacksThreads) {
  main_thread_id = std::this_thread::get_id();
  spawn_calls = 0;
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 2;
  settings.spawn = &refuse_for_lack_of_resources;
  run({make_case("tests::x", &reports_its_thread), make_case("tests::y", &reports_its_thread)}, settings,
      recorder);
  // Two attempts for two cases: after a refusal the loop asks for a thread again and does not give
  // up on threads for the rest of the run.
  EXPECT_EQ(spawn_calls, 2);
  ASSERT_EQ(recorder.finished.size(), 2u);
  for (const CompletedCase& done : recorder.finished) {
    EXPECT_EQ(done.result.outcome, Outcome::Failed);
    // Captured, and reported under the case's name although it ran here.
    EXPECT_EQ(done.output.rfind(
                  std::string("on the calling thread") + "thread '" + done.desc.name + "' failed at ", 0),
              0u)
        << done.output;
  }
  // The calling thread must be given back without a capture, or whatever this test prints later
  // would go into a finished case's buffer.
  EXPECT_EQ(check_harness::current_capture(), nullptr);
}

TEST_F(RunLoopTest, FallbackCanAlternateWithRealThreads) {
  main_thread_id = std::this_thread::get_id();
  spawn_calls = 0;
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 1;
  settings.spawn = &refuse_first_then_spawn;
  run({make_case("tests::x", &reports_its_thread), make_case("tests::y", &reports_its_thread)}, settings,
      recorder);
  // The first request is refused and the second granted, so with one place the first case runs
  // here and the second on a new thread, in that order.
  ASSERT_EQ(recorder.finished.size(), 2u);
  EXPECT_EQ(recorder.finished[0].output.rfind("on the calling thread", 0), 0u);
  EXPECT_EQ(recorder.finished[1].output.rfind("on its own thread", 0), 0u);
}

// A refusal that is not a lack of resources, so the loop must not fall back to the calling thread.
// EPERM is error number 1 on Linux, the code expected in the message below.
int refuse_without_permission(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EPERM;
}

TEST_F(RunLoopTest, OtherSpawnErrorsEndTheProcess) {
  // The threadsafe style starts the program afresh for the child and does not merely fork it.
  // Threads left over from earlier tests would not exist in a forked copy, while locks they held
  // would stay locked there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Recorder recorder;
        LoopSettings settings;
        settings.spawn = &refuse_without_permission;
        run({make_case("tests::x", &logs_step_a)}, settings, recorder);
      },
      testing::ExitedWithCode(101), "failed to spawn thread to run test: OsError \\{ code: 1, ");
}

std::atomic<std::size_t> seen_stack_size{0};
// The kernel writes at most 16 bytes, the terminating zero included, so one byte is to spare.
char seen_os_name[17];

RunnerResult records_thread_properties() {
  pthread_attr_t attributes;
  // Asks for the attributes of the running thread, not for those it was requested with. If the
  // query fails the recorded size stays 0 and the comparison in the test fails.
  if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
    std::size_t size = 0;
    ::pthread_attr_getstacksize(&attributes, &size);
    seen_stack_size = size;
    ::pthread_attr_destroy(&attributes);
  }
  ::prctl(PR_GET_NAME, seen_os_name, 0, 0, 0);
  return {};
}

TEST_F(RunLoopTest, CaseThreadsHaveTheirStackAndAShortenedName) {
  Recorder recorder;
  run({make_case("tests::records_thread_properties", &records_thread_properties)}, LoopSettings{}, recorder);
  // A lower bound and not an exact size, since the system may give a thread more stack than was
  // asked for.
  EXPECT_GE(seen_stack_size.load(), check_harness::kCaseStackSize);
  // The kernel keeps 15 characters of a thread's name: "tests::" is 7 and "records_" is 8, so the
  // rest of the case's name is cut off.
  EXPECT_STREQ(seen_os_name, "tests::records_");
}

// Writes through all three standard streams and from two helper threads. Each helper is joined
// before the next step, which fixes the order of the lines that the test compares. The failed
// check is in a helper while the runner itself returns normally, so the case can fail only if the
// helper's failure is passed on to it.
RunnerResult prints_everywhere() {
  std::cout << "to cout " << 42 << "\n";
  std::cerr << "to cerr\n";
  std::clog << "to clog\n";
  std::thread helper = check_harness::start_thread([] { std::cout << "from a helper\n"; });
  helper.join();
  std::thread failing_helper =
      check_harness::start_thread([] { VORN_CHECK_MSG(false, "inside the helper"); });
  failing_helper.join();
  return {};
}

RunnerResult throws_runtime_error() {
  throw std::runtime_error("the text of what()");
}
RunnerResult throws_integer() {
  throw 7;
}

TEST_F(RunLoopTest, CapturesEverythingACaseAndItsHelpersPrint) {
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 2;
  run({make_case("tests::prints", &prints_everywhere), make_case("tests::throws", &throws_runtime_error),
       make_case("tests::throws_int", &throws_integer)},
      settings, recorder);
  ASSERT_EQ(recorder.finished.size(), 3u);
  // Two threads may finish the three cases in any order, so the results are looked up by name and
  // not by position.
  std::map<std::string, CompletedCase> by_name;
  for (const CompletedCase& done : recorder.finished)
    by_name.emplace(done.desc.name, done);

  // The helper's failed check fails the case, its report beside the output.
  const CompletedCase& prints = by_name.at("tests::prints");
  EXPECT_EQ(prints.result.outcome, Outcome::Failed);
  EXPECT_EQ(prints.result.message, "assertion failed: inside the helper");
  // The report has the source position between this start and the end checked below. Comparing
  // just the two ends keeps the test independent of where the check stands in the source.
  const std::string helper_report_start =
      "to cout 42\nto cerr\nto clog\nfrom a helper\nthread 'tests::prints' failed at ";
  EXPECT_EQ(prints.output.rfind(helper_report_start, 0), 0u) << prints.output;
  EXPECT_TRUE(prints.output.ends_with(":\nassertion failed: inside the helper\n")) << prints.output;

  EXPECT_EQ(by_name.at("tests::throws").result.outcome, Outcome::Failed);
  EXPECT_EQ(by_name.at("tests::throws").output,
            "thread 'tests::throws' failed with an uncaught exception of type std::runtime_error:\nthe text "
            "of what()\n");
  EXPECT_EQ(by_name.at("tests::throws_int").output,
            "thread 'tests::throws_int' failed with an uncaught exception of type int:\n"
            "an exception that is not a std::exception\n");
}

TEST_F(RunLoopTest, CaptureOffLeavesTheOutputEmpty) {
  Recorder recorder;
  LoopSettings settings;
  settings.case_settings.capture = false;
  // With capture off the case's report goes to the real standard error, which is caught here for
  // the length of the run. The capture is ended before the checks, so their own messages are not
  // swallowed.
  testing::internal::CaptureStderr();
  run({make_case("tests::throws", &throws_runtime_error)}, settings, recorder);
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  ASSERT_EQ(recorder.finished.size(), 1u);
  EXPECT_EQ(recorder.finished[0].output, "");
  EXPECT_NE(stderr_text.find("thread 'tests::throws' failed with an uncaught exception of type "
                             "std::runtime_error:\nthe text of what()\n"),
            std::string::npos);
}

RunnerResult aborts_with_needle() {
  VORN_CHECK_MSG(false, "a needle in the message");
  return {};
}
RunnerResult returns_normally() {
  return {};
}
RunnerResult must_not_run() {
  ADD_FAILURE() << "runner of an ignored case was called";
  return {};
}

TEST_F(RunLoopTest, JudgesOutcomesByTheExpectedAbort) {
  struct Row {
    const char* name;
    check_harness::Runner runner;
    ExpectedAbort expected;
    Outcome outcome;
    const char* message;
  };
  // Covers a normal return, an abort and a returned error under the three kinds of expectation. A
  // returned error is a failure even where any abort is welcome, because it is not an abort. The
  // last row expects "thread", a word found in the heading of the report but not in the message,
  // so it fails unless the message alone is searched.
  const Row rows[] = {
      {"tests::none_returns", &returns_normally, {}, Outcome::Ok, ""},
      {"tests::none_aborts",
       &aborts_with_needle,
       {},
       Outcome::Failed,
       "assertion failed: a needle in the message"},
      {"tests::none_message", &fails_at_once, {}, Outcome::FailedWithMessage, "refused"},
      {"tests::any_aborts", &aborts_with_needle, {ExpectedAbort::Mode::Any, nullptr}, Outcome::Ok, ""},
      {"tests::any_returns",
       &returns_normally,
       {ExpectedAbort::Mode::Any, nullptr},
       Outcome::FailedWithMessage,
       "the case did not abort as expected"},
      {"tests::any_message",
       &fails_at_once,
       {ExpectedAbort::Mode::Any, nullptr},
       Outcome::FailedWithMessage,
       "refused"},
      {"tests::text_matches",
       &aborts_with_needle,
       {ExpectedAbort::Mode::WithMessage, "needle"},
       Outcome::Ok,
       ""},
      {"tests::text_differs",
       &aborts_with_needle,
       {ExpectedAbort::Mode::WithMessage, "thread"},
       Outcome::FailedWithMessage,
       "abort message did not contain the expected text\n      abort message: \"assertion failed: a needle "
       "in the message\"\n"
       " expected text: \"thread\""},
  };
  for (const Row& row : rows) {
    CheckCase check = make_case(row.name, row.runner);
    check.expected_abort = row.expected;
    // Runs the case directly, without the loop or a formatter, so that a row depends on nothing
    // but the judging of its outcome.
    const CompletedCase done = check_harness::run_case_here(check, {});
    // Compared as names so that a mismatch prints readable words. One side is made a string
    // because two character pointers would be compared by address.
    EXPECT_EQ(outcome_name(done.result.outcome), std::string(outcome_name(row.outcome))) << row.name;
    EXPECT_EQ(done.result.message, row.message) << row.name;
    // An abort keeps its report too: the thread and position, then the message.
    if (row.outcome == Outcome::Failed) {
      EXPECT_TRUE(done.result.report.ends_with(std::string(":\n") + row.message + "\n"))
          << done.result.report;
    }
    // The empty settings ask for no timing, so no duration may be reported.
    EXPECT_FALSE(done.exec_time.has_value()) << row.name;
  }
}

TEST_F(RunLoopTest, IgnoredCasesAndBenchModeNeverCallTheRunner) {
  Recorder recorder;
  CheckCase ignored = make_case("tests::ignored", &must_not_run);
  ignored.ignore = true;
  LoopSettings settings;
  // Timing is switched on so that the missing duration below means something: a case whose runner
  // is not called has no time to report.
  settings.case_settings.time_options = check_harness::TimeOptions{};
  ConsoleState state = run({ignored}, settings, recorder);
  // The case of this second run is not marked as ignored; with tests switched off it must be
  // reported as ignored all the same.
  settings.case_settings.run_tests = false;
  state = run({make_case("tests::not_run", &must_not_run)}, settings, recorder);
  ASSERT_EQ(recorder.finished.size(), 2u);
  for (const CompletedCase& done : recorder.finished) {
    EXPECT_EQ(done.result.outcome, Outcome::Ignored);
    EXPECT_FALSE(done.exec_time.has_value());
    EXPECT_EQ(done.output, "");
  }
  // The state was overwritten by the second run, so it counts one ignored case, while the recorder
  // was passed to both runs and holds two.
  EXPECT_EQ(state.ignored, 1u);
  ASSERT_EQ(state.ignored_cases.size(), 1u);
}

// Leaves without returning a result, so the loop cannot learn the outcome from the runner. There
// is no return statement because pthread_exit does not come back.
RunnerResult ends_its_thread() {
  ::pthread_exit(nullptr);
}

TEST_F(RunLoopTest, ACaseThatEndsItsThreadStillCompletes) {
  Recorder recorder;
  const ConsoleState state =
      run({make_case("tests::exits", &ends_its_thread), make_case("tests::a", &logs_step_a)}, LoopSettings{},
          recorder);
  ASSERT_EQ(state.failures.size(), 1u);
  EXPECT_EQ(state.failures[0].result.outcome, Outcome::Failed);
  EXPECT_EQ(state.failures[0].result.message, "the case ended its thread");
  // The reason is a line of the case's output, as an abort's report is.
  EXPECT_EQ(state.failures[0].output, "thread 'tests::exits' failed: the case ended its thread\n");
  // The thread that ended may have been a worker meant for further cases, and the case after it
  // must still be run and counted.
  EXPECT_EQ(state.passed, 1u);
}

RunnerResult sleeps_briefly() {
  std::this_thread::sleep_for(5ms);
  return {};
}

TEST_F(RunLoopTest, EnsureTimeFailsCasesAtTheirCriticalTime) {
  check_harness::TimeOptions limits;
  // The case sleeps for at least 5 ms, which is beyond both unit limits of 1 and 2 ms and far
  // below both integration limits. The same runner thus exceeds the limits as one kind and keeps
  // them as the other.
  limits.unit = {1ms, 2ms};
  limits.integration = {1h, 2h};
  CheckCase unit = make_case("tests::unit", &sleeps_briefly);
  CheckCase integration = make_case("tests::integration", &sleeps_briefly);
  integration.kind = check_harness::CaseKind::Integration;

  check_harness::CaseSettings reporting{true, true, limits};
  CompletedCase done = check_harness::run_case_here(unit, reporting);
  EXPECT_EQ(done.result.outcome, Outcome::Ok);
  ASSERT_TRUE(done.exec_time.has_value());
  EXPECT_GE(*done.exec_time, 5ms);

  // Until this is set, going over the limit does not change the outcome: the same unit case is Ok
  // above and TimedOut below.
  limits.error_on_excess = true;
  check_harness::CaseSettings enforcing{true, true, limits};
  EXPECT_EQ(check_harness::run_case_here(unit, enforcing).result.outcome, Outcome::TimedOut);
  EXPECT_EQ(check_harness::run_case_here(integration, enforcing).result.outcome, Outcome::Ok);

  Recorder recorder;
  LoopSettings settings;
  settings.case_settings = enforcing;
  const ConsoleState state = run({unit}, settings, recorder);
  EXPECT_EQ(state.failed, 1u);
  // A case that took too long counts as failed but is listed apart from those that failed by
  // themselves, so the ordinary list stays empty.
  EXPECT_EQ(state.time_failures.size(), 1u);
  EXPECT_TRUE(state.failures.empty());
}

TEST_F(RunLoopTest, OutputErrorsEndTheRun) {
  // Linux accepts an open of this device but answers each write to it with "no space left", which
  // gives a dependable output error without filling a disk.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  check_harness::Output console(full);
  // A formatter that writes to the console, as every report does.
  class Writer final : public Recorder {
   public:
    explicit Writer(check_harness::Output& out) : out_(out) {}
    void run_started(std::size_t, std::optional<std::uint64_t>) override { out_ << "\nrunning\n"; }

   private:
    check_harness::Output& out_;
  } writer(console);
  check_harness::EventFanOut writing_events(console, {&writer});
  // Written out with try and catch because the error number inside the exception is checked as
  // well, and not just its type.
  try {
    check_harness::execute_run({{make_case("tests::a", &logs_step_a)}, 0}, std::nullopt, LoopSettings{},
                               writing_events);
    ADD_FAILURE() << "no OutputError";
  } catch (const check_harness::OutputError& error) {
    EXPECT_EQ(error.error, std::errc::no_space_on_device);
  }
  ::close(full);
}

// Counts case threads from their first case code to the very end of the
// thread, past its completion: a thread-local object is destroyed as the
// thread exits.
std::atomic<int> alive_case_threads{0};
std::atomic<int> most_alive_case_threads{0};

// Counts a thread in when the object is built and out when it is destroyed, and keeps the highest
// count seen. As a thread-local object it measures the life of the thread and not that of a case.
struct AliveWhileThreadLives {
  AliveWhileThreadLives() {
    const int alive = ++alive_case_threads;
    int most = most_alive_case_threads.load();
    // When the exchange fails it loads the current maximum into most, and the condition is tested
    // again. Suppose alive is 2 and most is 1: if another thread has stored 3 in the meantime,
    // most becomes 3 and the loop ends without lowering the maximum.
    while (alive > most && !most_alive_case_threads.compare_exchange_weak(most, alive)) {
    }
  }
  ~AliveWhileThreadLives() {
    // Lingers so that a run that launched before joining would be caught.
    std::this_thread::sleep_for(1ms);
    --alive_case_threads;
  }
};

RunnerResult counts_its_thread() {
  // Built when a thread first reaches this line, so a reused worker that runs several of these
  // cases is counted once.
  thread_local AliveWhileThreadLives alive;
  (void)alive;
  return {};
}

TEST_F(RunLoopTest, NeverMoreCaseThreadsAliveThanTheConcurrency) {
  for (const std::size_t concurrency : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    // Just the maximum is reset for the next round. The count of living threads must have returned
    // to 0 by itself, which is checked after each run.
    most_alive_case_threads = 0;
    // Twelve cases are well above the highest concurrency of 3, so places have to be handed on and
    // an overlap between an old thread and a new one would show.
    std::vector<CheckCase> cases(12, make_case("tests::counts", &counts_its_thread));
    Recorder recorder;
    LoopSettings settings;
    settings.concurrency = concurrency;
    const ConsoleState state = run(std::move(cases), settings, recorder);
    EXPECT_EQ(state.passed, 12u);
    EXPECT_EQ(alive_case_threads.load(), 0) << "a case thread outlived the run";
    EXPECT_LE(most_alive_case_threads.load(), static_cast<int>(concurrency));
  }
}

// Guards the two containers below, which several workers fill at once. The test clears them before
// the run and reads them after it.
std::mutex worker_mutex;
std::set<pthread_t> worker_threads;
std::vector<std::string> worker_sightings;

// What a case sees of its thread: the name it is reported under, the kernel's
// name, and how many cases this thread ran before.
RunnerResult notes_its_worker() {
  thread_local int cases_before = 0;
  char os_name[17] = {};
  ::prctl(PR_GET_NAME, os_name, 0, 0, 0);
  std::cout << "printed by " << check_harness::current_thread_name();
  std::lock_guard guard(worker_mutex);
  worker_threads.insert(::pthread_self());
  // One sighting looks like "tests::w0 tests::w0 0". The names have 9 characters, so the kernel's
  // limit of 15 does not shorten them and both copies must be equal.
  worker_sightings.push_back(std::string(check_harness::current_thread_name()) + " " + os_name + " " +
                             std::to_string(cases_before++));
  return {};
}

TEST_F(RunLoopTest, ReusedWorkersRunCaseAfterCaseUnderEachName) {
  const char* names[] = {"tests::w0", "tests::w1", "tests::w2", "tests::w3", "tests::w4", "tests::w5"};
  std::vector<CheckCase> cases;
  for (const char* name : names)
    cases.push_back(make_case(name, &notes_its_worker));
  worker_threads.clear();
  worker_sightings.clear();
  Recorder recorder;
  LoopSettings settings;
  settings.concurrency = 2;
  settings.case_settings.reuse_threads = true;
  const ConsoleState state = run(std::move(cases), settings, recorder);
  EXPECT_EQ(state.passed, 6u);
  // At most 2 threads for 6 cases, which a thread per case would exceed unless ids were used
  // again.
  EXPECT_LE(worker_threads.size(), 2u);
  int carried_over = 0;
  std::set<std::string> reported;
  for (const std::string& sighting : worker_sightings) {
    const std::string name = sighting.substr(0, sighting.find(' '));
    reported.insert(name);
    EXPECT_EQ(sighting.substr(0, 2 * name.size() + 1), name + " " + name) << "kernel name of " << sighting;
    // Adds 1 for a sighting whose last digit is not 0, that is, a case that found its thread
    // already used; with six cases the count has one digit. Two workers have at most two first
    // cases, so at least 6 - 2 = 4 must be carried over.
    carried_over += sighting.back() != '0';
  }
  EXPECT_EQ(reported.size(), 6u);
  // thread_local state persists between the cases of a worker.
  EXPECT_GE(carried_over, 4);
  // An exact comparison, so text left in the buffer by an earlier case on the same worker would
  // fail it.
  for (const CompletedCase& done : recorder.finished)
    EXPECT_EQ(done.output, std::string("printed by ") + done.desc.name);
}

std::atomic<int> worker_spawns{0};

// Counts the request and passes it on unchanged, so the run behaves as it would with the real
// call.
int counts_spawns(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                  void* argument) {
  ++worker_spawns;
  return ::pthread_create(thread, attributes, start, argument);
}

std::atomic<bool> partner_ran{false};

// Passes only once another case has run beside it; gives up after 5 s.
RunnerResult waits_for_its_partner() {
  // The time limit turns a missing second worker into a failed check. Without it the case would
  // hold the only worker while its partner waited behind it, and the run would not end.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!partner_ran.load() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  VORN_CHECK(partner_ran.load());
  return {};
}

RunnerResult releases_its_partner() {
  partner_ran = true;
  return {};
}

RunnerResult does_nothing() {
  return {};
}

// One worker starts with the run; the others only when cases are still
// waiting some milliseconds later, so a short run pays for one thread.
TEST_F(RunLoopTest, ReusedWorkersBeyondTheFirstStartOnlyWhenTheRunLasts) {
  LoopSettings settings;
  settings.concurrency = 2;
  settings.case_settings.reuse_threads = true;
  settings.spawn = &counts_spawns;

  worker_spawns = 0;
  Recorder quick_recorder;
  const auto start = std::chrono::steady_clock::now();
  const ConsoleState quick =
      run(std::vector<CheckCase>(6, make_case("tests::quick", &does_nothing)), settings, quick_recorder);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(quick.passed, 6u);
  // A machine too busy to run six empty cases in 5 ms rightly starts the second.
  if (took < 4ms) {
    EXPECT_EQ(worker_spawns.load(), 1);
  }

  worker_spawns = 0;
  partner_ran = false;
  Recorder long_recorder;
  // The waiting case comes first and occupies the first worker. Its partner can run beside it just
  // on a second one, so two passed cases and two spawns show that the second worker was started
  // while the first was busy.
  const ConsoleState waited = run({make_case("tests::waits", &waits_for_its_partner),
                                   make_case("tests::releases", &releases_its_partner)},
                                  settings, long_recorder);
  EXPECT_EQ(waited.passed, 2u);
  EXPECT_EQ(worker_spawns.load(), 2);
}

std::atomic<bool> late_helper_printed{false};

// Returns at once while its detached helper sleeps for 30 ms, so the helper prints when this case
// is already over.
RunnerResult leaves_a_printing_helper() {
  check_harness::start_thread([] {
    std::this_thread::sleep_for(30ms);
    std::cout << "late from the helper";
    late_helper_printed = true;
  }).detach();
  std::cout << "from the case";
  return {};
}

RunnerResult prints_after_the_helper() {
  // Holds this case open until the late text has been printed, so the text arrives while this case
  // is the one running. Printing earlier, or not waiting, could let the test pass without the
  // overlap it is about.
  while (!late_helper_printed.load())
    std::this_thread::sleep_for(1ms);
  std::cout << "from the next case";
  return {};
}

// A reused worker keeps its capture buffer from case to case, but not while a
// helper of the case before still holds it: that helper's output must not
// reach the next case on the worker.
TEST_F(RunLoopTest, AHelperThatOutlivesItsCasePrintsIntoNoOtherCase) {
  late_helper_printed = false;
  Recorder recorder;
  LoopSettings settings;
  // One place, so with reuse both cases share a worker and the second would inherit the buffer if
  // it were passed on too early.
  settings.concurrency = 1;
  run({make_case("tests::a", &leaves_a_printing_helper), make_case("tests::b", &prints_after_the_helper)},
      settings, recorder);
  ASSERT_EQ(recorder.finished.size(), 2u);
  // Both outputs are compared exactly: the late text must be missing from the second case, and it
  // comes too late for the first.
  EXPECT_EQ(recorder.finished[0].output, "from the case");
  EXPECT_EQ(recorder.finished[1].output, "from the next case");
}

// The console as a packet socket: every write arrives as one message, so the
// messages show how the report was cut into writes.
class LineWriter final : public Recorder {
 public:
  explicit LineWriter(check_harness::Output& out) : out_(out) {}
  void run_started(std::size_t, std::optional<std::uint64_t>) override { out_ << "run\n"; }
  void case_started(const CheckCase& desc) override { out_ << "start " << desc.name << "\n"; }
  void case_finished(const CompletedCase& done, const ConsoleState&) override {
    out_ << "finish " << done.desc.name << "\n";
  }
  void run_finished(const ConsoleState&) override { out_ << "end\n"; }

 private:
  check_harness::Output& out_;
};

TEST_F(RunLoopTest, OneWriteCarriesAResultAndTheNextStart) {
  int sockets[2];
  // Sequenced packets keep the borders between messages, where a stream socket or a pipe could
  // join two writes into one read.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets), 0);
  {
    // The inner block ends the life of the fan-out, the writer and the output before the
    // descriptor under them is closed.
    check_harness::Output console(sockets[0]);
    LineWriter writer(console);
    check_harness::EventFanOut events(console, {&writer});
    LoopSettings settings;
    settings.concurrency = 1;
    // Calls the loop directly and not through run, because the events must go to the socket; the
    // environment variable is therefore not consulted here.
    check_harness::execute_run(
        {{make_case("tests::a", &returns_normally), make_case("tests::b", &returns_normally)}, 0},
        std::nullopt, settings, events);
  }
  ::close(sockets[0]);
  std::vector<std::string> writes;
  char message[4096];
  ssize_t size = 0;
  // The messages wait in the socket until they are read here. With the sending end closed, recv
  // returns 0 once they are used up, which ends the loop.
  while ((size = ::recv(sockets[1], message, sizeof message, 0)) > 0)
    writes.emplace_back(message, static_cast<std::size_t>(size));
  ::close(sockets[1]);
  // Five messages for six lines: the finish of the first case and the start of the second share
  // one write, while the first start goes out by itself, so a reader sees which case is running.
  EXPECT_EQ(writes,
            (std::vector<std::string>{"run\n", "start tests::a\n", "finish tests::a\nstart tests::b\n",
                                      "finish tests::b\n", "end\n"}));
}

}  // namespace
