// InitGoogleTest and RUN_ALL_TESTS: the tests become cases of the harness,
// selected, sharded and ordered as GoogleTest's flags ask, and run through
// the harness's public entry with a listener that collects the results for
// GoogleTest's result files.
#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <check_harness/registration.hpp>
#include <check_harness/run_settings.hpp>

#include "front_end.hpp"
#include "test_state.hpp"

namespace testing {

// Runs one test's stages on the case's thread.
struct internal_run {
  // Connects the registered tests to the harness and carries the outcome back. UnitTest::Run
  // starts the harness runtime, which calls run_entry; that registers a case for each test and
  // calls run_once per round. run_once selects tests, prepares a result slot for each and hands
  // the cases over; the harness calls internal_run::run for a case and Collector stores the
  // outcome in the slot. The full name "Suite.Name" links test, case and result. Suite entries and
  // result slots must exist before the harness starts, since running tests and the listener look
  // them up.
  static void stage(Test& test, void (Test::*member)(), const char* where);
  static void run(const internal::TestRegistration& registration);
};

namespace internal {
namespace {

std::vector<std::unique_ptr<Environment>>& environments() {
  static std::vector<std::unique_ptr<Environment>> list;
  return list;
}

// A suite's set-up runs once before the first of its tests starts, and its
// tear-down once after the last of them in this run has finished.
struct SuiteRun {
  // Held while the suite's set-up runs, so other tests of the suite wait until it is complete.
  std::mutex lock;
  bool set_up_done = false;
  // Tests of this round still to finish, counted by run_once; disabled ones are left out, as they
  // would never count it down.
  std::size_t remaining = 0;
};

// A map keeps its entries in place as others are added, which the mutex inside needs, as it can't
// be moved.
std::map<std::string, SuiteRun>& suite_runs() {
  static std::map<std::string, SuiteRun> runs;
  return runs;
}

struct Registered {
  TestRegistration* test;
  // Held by pointer so that the TestInfo keeps its address when the vector grows; test code
  // receives that address.
  std::unique_ptr<TestInfo> info;
};

std::vector<Registered>& harness_cases() {
  static std::vector<Registered> cases;
  return cases;
}

std::string full_name(const TestRegistration& test) {
  return test.suite + "." + test.name;
}

std::vector<std::string>& saved_arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::string program_name() {
  const std::vector<std::string>& arguments = saved_arguments();
  if (arguments.empty())
    return "test";
  // For "/bin/demo" the last slash is at 4, so the name starts at 5. Without a slash rfind gives
  // npos, and adding 1 wraps to 0, which keeps the whole string.
  return arguments.front().substr(arguments.front().rfind('/') + 1);
}

std::string timestamp_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  // strftime has no milliseconds, so they come from the same clock reading: 1234567 ms since the
  // epoch leaves 567.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char with_millis[80];
  std::snprintf(with_millis, sizeof with_millis, "%s.%03d", text, static_cast<int>(millis));
  return with_millis;
}

class Collector final : public check_harness::RunListener {
 public:
  // The pointers lead into RunRecord::results, which must not be resized while the collector is in
  // use.
  explicit Collector(std::unordered_map<std::string, TestResult*> by_name) : by_name_(std::move(by_name)) {}

  void case_finished(const check_harness::FinishedCase& done) override {
    const auto found = by_name_.find(done.check->name);
    if (found == by_name_.end())
      return;
    TestResult& result = *found->second;
    result.seconds = done.seconds;
    // A failure without a source file keeps its bare message; otherwise the location goes on a
    // line of its own before it.
    for (const check_harness::FinishedFailure& failure : done.failures)
      result.failures.push_back(failure.file.empty() ? failure.message
                                                     : failure.file + ":" + std::to_string(failure.line) +
                                                           "\n" + failure.message);
    switch (done.result) {
      case check_harness::FinishedCase::Result::Passed:
      case check_harness::FinishedCase::Result::Measured:
        result.kind = TestResult::Kind::Passed;
        break;
      case check_harness::FinishedCase::Result::Failed:
        result.kind = TestResult::Kind::Failed;
        break;
      case check_harness::FinishedCase::Result::Skipped:
        // run_once marks disabled tests before the run and passes them as ignored cases; that mark
        // must survive a report of them as skipped.
        if (result.kind != TestResult::Kind::Disabled) {
          result.kind = TestResult::Kind::Skipped;
          result.skip_message = done.skip_message;
          // What CTest's GoogleTest discovery looks for to call a test
          // skipped; on standard error, so that the report stays whole.
          std::fprintf(stderr, "[  SKIPPED ] %s\n", done.check->name);
        }
        break;
    }
  }

 private:
  std::unordered_map<std::string, TestResult*> by_name_;
};

// Makes each test a case of the harness, once.
void register_with_harness() {
  static bool done = false;
  if (done)
    return;
  done = true;
  // Both calls can add tests, so they come before the loop, which stores addresses of the list's
  // elements.
  expand_parameterised();
  register_uninstantiated_checks();
  for (TestRegistration& test : registered_tests()) {
    Registered& entry = harness_cases().emplace_back();
    entry.test = &test;
    entry.info = std::make_unique<TestInfo>(test.suite, test.name, test.type_param, test.value_param,
                                            test.file, test.line);
    check_harness::CaseDescription description;
    description.name = full_name(test);
    description.location =
        check_harness::SourceLocation(test.file, static_cast<std::uint_least32_t>(test.line), 0);
    // The case outlives this loop, so it captures a pointer to the listed test and not the loop's
    // reference.
    const TestRegistration* registration = &test;
    check_harness::register_case(description, [registration] { internal_run::run(*registration); });
  }
}

const TestInfo* info_of(const TestRegistration& test) {
  for (const Registered& entry : harness_cases()) {
    if (entry.test == &test)
      return entry.info.get();
  }
  return nullptr;
}

// The tests the flags select, grouped by suite in the order suites first
// appear, as GoogleTest runs and lists them.
std::vector<TestRegistration*> selected_tests() {
  std::vector<TestRegistration*> tests;
  std::map<std::string, std::size_t> suite_order;
  for (TestRegistration& test : registered_tests()) {
    // Suites are numbered before the filter is applied. An existing number stays: A, B, A gives A
    // 0 and B 1.
    suite_order.emplace(test.suite, suite_order.size());
    if (matches_filter(full_name(test), FLAGS_gtest_filter))
      tests.push_back(&test);
  }
  // Being stable, the sort keeps registration order within a suite: A.x, B.y, A.z becomes A.x,
  // A.z, B.y.
  std::stable_sort(tests.begin(), tests.end(),
                   [&](const TestRegistration* left, const TestRegistration* right) {
                     return suite_order[left->suite] < suite_order[right->suite];
                   });
  return tests;
}

// GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX: the runnable tests whose position
// leaves the shard's index as remainder.
bool read_shard(std::size_t& index, std::size_t& total) {
  // Leaves index and total untouched and returns false unless both variables are set, so the
  // caller's defaults of 0 and 1 hold.
  const char* total_text = std::getenv("GTEST_TOTAL_SHARDS");
  const char* index_text = std::getenv("GTEST_SHARD_INDEX");
  if (total_text == nullptr || index_text == nullptr)
    return false;
  // atol gives 0 for text that is no number, so a malformed total fails the check below and ends
  // the program.
  const long total_value = std::atol(total_text);
  const long index_value = std::atol(index_text);
  if (total_value < 1 || index_value < 0 || index_value >= total_value) {
    std::fprintf(stderr, "Invalid environment variables: GTEST_SHARD_INDEX=%s, GTEST_TOTAL_SHARDS=%s\n",
                 index_text, total_text);
    std::exit(1);
  }
  index = static_cast<std::size_t>(index_value);
  total = static_cast<std::size_t>(total_value);
  // Opening for append creates the file if needed and keeps any content. Its existence tells the
  // test runner that sharding is supported.
  if (const char* status_file = std::getenv("GTEST_SHARD_STATUS_FILE"))
    std::ofstream(status_file, std::ios::app);
  // The harness reads the same split from TEST_TOTAL_SHARDS, which runners
  // that set both give the same values: it is done here, once.
  ::unsetenv("TEST_TOTAL_SHARDS");
  ::unsetenv("TEST_SHARD_INDEX");
  return true;
}

// What UnitTest tells of the last run.
struct RunCounts {
  int passed = 0, failed = 0, skipped = 0, disabled = 0;
};

RunCounts& last_counts() {
  static RunCounts counts;
  return counts;
}

// A test that stayed NotRun falls into none of the four counts, so their sum can be smaller than
// the number of results.
void count_results(const RunRecord& record) {
  RunCounts counts;
  for (const TestResult& result : record.results) {
    counts.passed += result.kind == TestResult::Kind::Passed;
    counts.failed += result.kind == TestResult::Kind::Failed;
    counts.skipped += result.kind == TestResult::Kind::Skipped;
    counts.disabled += result.kind == TestResult::Kind::Disabled;
  }
  last_counts() = counts;
}

int run_once(const Flags& set, std::uint32_t seed) {
  std::vector<TestRegistration*> tests = selected_tests();
  std::size_t shard_index = 0;
  std::size_t shard_total = 1;
  const bool sharded = read_shard(shard_index, shard_total);

  RunRecord record;
  record.timestamp = timestamp_now();
  std::vector<TestRegistration*> chosen;
  std::vector<bool> disabled_flags;
  std::size_t runnable = 0;
  for (TestRegistration* test : tests) {
    const bool disabled = is_disabled(*test) && !FLAGS_gtest_also_run_disabled_tests;
    // The counter advances for runnable tests alone, so disabled ones do not shift the split. With
    // 3 shards and index 1, the runnable tests at positions 1 and 4 of 0 to 5 stay.
    if (!disabled && sharded && runnable++ % shard_total != shard_index)
      continue;
    // Disabled tests go to shard 0, so the shards together report them once.
    if (disabled && sharded && shard_index != 0)
      continue;
    chosen.push_back(test);
    disabled_flags.push_back(disabled);
  }
  if (FLAGS_gtest_shuffle) {
    // Positions are shuffled, not tests, so each test keeps its disabled flag. This follows the
    // sharding, so the seed changes the order within a shard but not which tests it gets. Suites
    // may be interleaved.
    std::vector<std::size_t> order(chosen.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    std::vector<TestRegistration*> shuffled;
    std::vector<bool> shuffled_flags;
    for (const std::size_t position : order) {
      shuffled.push_back(chosen[position]);
      shuffled_flags.push_back(disabled_flags[position]);
    }
    chosen.swap(shuffled);
    disabled_flags.swap(shuffled_flags);
  }

  // Sized once before addresses are taken below; growing it later would leave the collector with
  // dangling pointers.
  record.results.resize(chosen.size());
  std::unordered_map<std::string, TestResult*> by_name;
  std::map<std::string, SuiteRun>& runs = suite_runs();
  // Entries survive from an earlier round; clearing them makes suite set-up and tear-down happen
  // again in this one.
  for (auto& [name, run] : runs) {
    run.set_up_done = false;
    run.remaining = 0;
  }
  std::unordered_map<std::string, const check_harness::CheckCase*> cases_by_name;
  // cases_by_name points into this vector, so it must live until the copies below are made.
  const std::vector<check_harness::CheckCase> all_cases = check_harness::registered_cases();
  for (const check_harness::CheckCase& check : all_cases)
    cases_by_name.emplace(check.name, &check);
  std::vector<check_harness::CheckCase> cases;
  for (std::size_t position = 0; position < chosen.size(); ++position) {
    TestRegistration& test = *chosen[position];
    TestResult& result = record.results[position];
    result.test = &test;
    const std::string name = full_name(test);
    by_name.emplace(name, &result);
    const auto found = cases_by_name.find(name);
    // A test the harness has no case for keeps its NotRun result.
    if (found == cases_by_name.end())
      continue;
    // A copy, so marking it ignored or exclusive does not carry over to the next round.
    check_harness::CheckCase check = *found->second;
    if (disabled_flags[position]) {
      check.ignore = true;
      check.ignore_message = "disabled";
      result.kind = TestResult::Kind::Disabled;
    } else {
      // The first use also creates the suite's entry, which has to happen before tests run on
      // other threads.
      ++runs[test.suite].remaining;
    }
    cases.push_back(check);
  }

  // The first argument is the program's name, as in argv; the options start after it.
  std::vector<std::string> arguments{saved_arguments().empty() ? "test" : saved_arguments().front()};
  // Other values, such as "auto", add no option and leave the choice to the harness.
  const std::string& color = FLAGS_gtest_color;
  if (color == "yes" || color == "true" || color == "t" || color == "1")
    arguments.insert(arguments.end(), {"--color", "always"});
  else if (color == "no" || color == "false" || color == "f" || color == "0")
    arguments.insert(arguments.end(), {"--color", "never"});
  if (FLAGS_gtest_brief)
    arguments.emplace_back("--quiet");
  if (FLAGS_gtest_fail_fast) {
    // Stopping at the first failure is one of the harness's experimental
    // options, which a program allows for its own run.
    ::setenv("VORN_CHECK_UNSTABLE", "1", 0);
    arguments.insert(arguments.end(), {"-Z", "unstable-options", "--fail-fast"});
  }
  arguments.insert(arguments.end(), set.harness_arguments.begin(), set.harness_arguments.end());

  Collector collector(std::move(by_name));
  check_harness::RunSettings settings;
  settings.arguments = std::move(arguments);
  settings.listener = &collector;
  // Tests named by --gtest_exclusive (GoogleTest's filter syntax) run alone.
  if (!set.exclusive.empty()) {
    for (check_harness::CheckCase& check : cases)
      check.exclusive = check.exclusive || matches_filter(check.name, set.exclusive);
  }

  const auto start = std::chrono::steady_clock::now();
  // Environments are set up in the order they were added and torn down in reverse, so a later one
  // can rely on an earlier one throughout. Their time is part of the run's.
  for (const std::unique_ptr<Environment>& environment : environments())
    environment->SetUp();
  const int status = check_harness::run_cases(cases.data(), cases.size(), settings);
  for (auto environment = environments().rbegin(); environment != environments().rend(); ++environment)
    (*environment)->TearDown();
  record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Taken after the environments' TearDown, so properties recorded there still reach this round's
  // result file.
  RecordedProperties properties = take_properties();
  for (TestResult& result : record.results) {
    const auto found = properties.tests.find(result.test);
    if (found != properties.tests.end())
      result.properties = std::move(found->second);
  }
  record.suite_properties = std::move(properties.suites);
  record.properties = std::move(properties.run);
  count_results(record);
  if (!FLAGS_gtest_output.empty())
    write_result_file(FLAGS_gtest_output, program_name(), record);
  return status;
}

// run_entry returns nothing to the harness's start-up, so the outcome is left here for
// UnitTest::Run. Listing tests leaves it at 0.
std::atomic<int> run_status{0};

void run_entry() {
  register_with_harness();
  const Flags& set = flags();
  if (FLAGS_gtest_list_tests) {
    std::vector<const TestRegistration*> listed;
    for (const TestRegistration* test : selected_tests())
      listed.push_back(test);
    const std::string text = test_listing(listed);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  std::uint32_t seed = static_cast<std::uint32_t>(FLAGS_gtest_random_seed);
  // A seed of 0 asks for one from the clock; the remainder plus 1 keeps it between 1 and 99999.
  if (seed == 0)
    seed =
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() % 99999 + 1);
  int status = 0;
  // 0 counts as one round, and a negative value repeats without end.
  const int repeat = FLAGS_gtest_repeat == 0 ? 1 : FLAGS_gtest_repeat;
  for (int round = 0; repeat < 0 || round < repeat; ++round) {
    // One failed round makes the whole run fail; later successes do not reset the status.
    if (run_once(set, seed) != 0)
      status = 1;
    // The next round gets a new order that can be reproduced: 5 is followed by 6, and 99999 wraps
    // to 1.
    seed = seed % 99999 + 1;
  }
  run_status = status;
}

}  // namespace

// Lets UnitTest::Run read the flags itself when the program never called InitGoogleTest.
bool initialised = false;

}  // namespace internal

// Calls one stage through a member pointer, which still dispatches to the fixture's override.
// Unexpected exceptions become a recorded fatal failure instead of leaving the case, so run can go
// on to TearDown.
void internal_run::stage(Test& test, void (Test::*member)(), const char* where) {
  try {
    (test.*member)();
  } catch (abi::__forced_unwind&) {
    // The C++ runtime unwinds a cancelled thread with this exception; swallowing it would abort
    // the process.
    throw;
  } catch (const check_harness::CheckFailure&) {
    // This one and the skip below are the harness's own signals and must reach it unchanged.
    throw;
  } catch (const check_harness::CaseSkipped&) {
    throw;
  } catch (...) {
    internal::test_state().fatal_failure = true;
    check_harness::report_failure(internal::exception_description() + " thrown in " + where + ".",
                                  check_harness::Severity::Recorded, check_harness::SourceLocation());
  }
}

void internal_run::run(const internal::TestRegistration& registration) {
  internal::TestState& state = internal::test_state();
  // A thread may run several tests, so what an earlier one left must go first.
  state = internal::TestState{};
  state.info = internal::info_of(registration);
  state.test = &registration;
  // Set before the fixture is constructed, because its constructor may already read the parameter.
  internal::current_param() = registration.param.get();

  // Every suite of the run has its entry before the run starts, so that
  // the tests' threads only look entries up.
  const auto found = internal::suite_runs().find(registration.suite);
  static internal::SuiteRun unlisted;  // a test the run did not count (none, but never insert here)
  internal::SuiteRun& suite = found != internal::suite_runs().end() ? found->second : unlisted;
  {
    const std::lock_guard guard(suite.lock);
    if (!suite.set_up_done) {
      // Set before the call, so a set-up that throws is not tried again by the suite's next test.
      suite.set_up_done = true;
      if (registration.set_up_suite != nullptr) {
        // While this is set, RecordProperty files values under the suite instead of the test.
        state.in_suite_hook = true;
        registration.set_up_suite();
        state.in_suite_hook = false;
      }
    }
  }
  {
    // The inner scope destroys the fixture before the suite's tear-down can release what the
    // fixture uses.
    std::unique_ptr<Test> test;
    try {
      test.reset(registration.factory());
    } catch (...) {
      // The pointer stays null, so no stage runs, but the suite's countdown below still takes
      // place.
      state.fatal_failure = true;
      check_harness::report_failure(
          internal::exception_description() + " thrown in the test fixture's constructor.",
          check_harness::Severity::Recorded, check_harness::SourceLocation());
    }
    if (test != nullptr) {
      stage(*test, &Test::SetUp, "SetUp()");
      // A fatal failure or skip in SetUp leaves out the body, yet TearDown still runs.
      if (!state.fatal_failure && !state.skipped)
        stage(*test, &Test::TestBody, "the test body");
      stage(*test, &Test::TearDown, "TearDown()");
    }
  }
  {
    const std::lock_guard guard(suite.lock);
    // The test that brings the count to 0 runs the tear-down: with three tests it goes 2, 1, 0,
    // whichever finishes last. The first check keeps an uncounted test from wrapping the unsigned
    // value.
    if (suite.remaining > 0 && --suite.remaining == 0 && registration.tear_down_suite != nullptr) {
      state.in_suite_hook = true;
      registration.tear_down_suite();
      state.in_suite_hook = false;
    }
  }
  // A failure outweighs a skip: a test that did both is reported as failed.
  const bool skipped = state.skipped && !state.fatal_failure && !state.nonfatal_failure;
  // Copied because the reset on the next line clears it.
  const std::string message = state.skip_message;
  state = internal::TestState{};
  internal::current_param() = nullptr;
  // Comes last, with state and parameter already cleared, since a skip leaves by exception.
  if (skipped)
    check_harness::skip_case(message);
}

// The list takes ownership, so the caller must not delete the environment. Null is handed back
// without being added.
Environment* AddGlobalTestEnvironment(Environment* environment) {
  if (environment != nullptr)
    internal::environments().emplace_back(environment);
  return environment;
}

void InitGoogleTest(int* argc, char** argv) {
  internal::initialised = true;
  if (argc != nullptr && argv != nullptr) {
    // Saved before read_flags removes the flags it knows, so the harness's start-up sees the full
    // command line.
    for (int index = 0; index < *argc; ++index)
      internal::saved_arguments().emplace_back(argv[index]);
  }
  internal::read_flags(argc, argv);
}

void InitGoogleTest() {
  internal::initialised = true;
  internal::read_flags(nullptr, nullptr);
}

UnitTest* UnitTest::GetInstance() {
  static UnitTest instance;
  return &instance;
}

const TestInfo* UnitTest::current_test_info() const {
  return internal::test_state().info;
}

int UnitTest::random_seed() const {
  return FLAGS_gtest_random_seed;
}

int UnitTest::total_test_count() const {
  // Counting may come before the run, so the list is completed first; repeating these two calls
  // adds nothing.
  internal::expand_parameterised();
  internal::register_uninstantiated_checks();
  return static_cast<int>(internal::registered_tests().size());
}

int UnitTest::test_to_run_count() const {
  internal::expand_parameterised();
  internal::register_uninstantiated_checks();
  int count = 0;
  // Applies the filter and the disabled rule but not the sharding, so a sharded run may execute
  // fewer tests than this.
  for (const internal::TestRegistration& test : internal::registered_tests())
    count += internal::matches_filter(internal::full_name(test), FLAGS_gtest_filter) &&
             (!internal::is_disabled(test) || FLAGS_gtest_also_run_disabled_tests);
  return count;
}

int UnitTest::total_test_suite_count() const {
  internal::expand_parameterised();
  internal::register_uninstantiated_checks();
  std::set<std::string> suites;
  for (const internal::TestRegistration& test : internal::registered_tests())
    suites.insert(test.suite);
  return static_cast<int>(suites.size());
}

// Like the other result counts, this covers the last completed round, not the sum over repeats.
int UnitTest::successful_test_count() const {
  return internal::last_counts().passed;
}

int UnitTest::failed_test_count() const {
  return internal::last_counts().failed;
}

int UnitTest::skipped_test_count() const {
  return internal::last_counts().skipped;
}

int UnitTest::disabled_test_count() const {
  return internal::last_counts().disabled;
}

int UnitTest::Run() {
  if (!internal::initialised)
    InitGoogleTest();
  // The harness's start-up (crash handlers, the recorded arguments) wraps the
  // run, with the program's own arguments.
  std::vector<std::string> arguments = internal::saved_arguments();
  if (arguments.empty())
    arguments.emplace_back("test");
  // Builds a null-terminated argv that points into the local strings, so arguments must not change
  // or go away before start_runtime returns.
  std::vector<char*> pointers;
  for (std::string& argument : arguments)
    pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int started =
      check_harness::start_runtime(static_cast<int>(arguments.size()), pointers.data(), &internal::run_entry);
  // A start-up error takes precedence; otherwise the status run_entry stored decides.
  return started != 0 ? started : internal::run_status.load();
}

}  // namespace testing

int RUN_ALL_TESTS() {
  return ::testing::UnitTest::GetInstance()->Run();
}
