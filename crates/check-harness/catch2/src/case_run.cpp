#include "case_run.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <catch2/compat/assertions.hpp>
#include <catch2/compat/generator_adapters.hpp>
#include <catch2/compat/sections.hpp>
#include <check_harness/check_result.hpp>
#include <check_harness/section.hpp>

#include "test_case.hpp"

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace Catch {
namespace Detail {
namespace {

// A level the run has entered: a section (whose guard owns its scope) or a
// generator's value, whose scope the level owns and which, when it closes,
// makes the generator's next value known.
struct Level {
  std::unique_ptr<check_harness::detail::SectionScope> generator;
  const char* file = "";
  int line = 0;
  std::size_t next_value = 0;  // 0: none to announce
  bool child_entered = false;
  bool blocked = false;  // a generator's that this run could not enter
};

struct RunState {
  std::vector<Level> levels;
  bool in_case = false;
  bool tolerant = false;
  std::size_t tolerated_failures = 0;
  // Counted here while a case runs, and added to the run's totals when its
  // run ends, so that checks in a loop touch no memory another thread writes.
  std::size_t passed_checks = 0;
  std::uint32_t random_generators = 0;
};

thread_local RunState run_state;

CaseRunSettings run_settings;
// Failed checks of the whole run, on every thread.
std::atomic<std::size_t> failed_checks{0};
std::atomic<std::size_t> passed_checks{0};
std::atomic<std::size_t> expected_failures{0};
// The cases with an allowed failure: written only when one happens.
std::mutex expected_failure_cases_lock;
std::vector<const TestCase*> expected_failure_cases;

// Adds a run's passed checks and allowed failures to the totals when the run
// ends, however it ends.
class RunCounts {
 public:
  RunCounts() {
    run_state.in_case = true;
    run_state.passed_checks = 0;
    run_state.tolerated_failures = 0;
  }
  RunCounts(const RunCounts&) = delete;
  RunCounts& operator=(const RunCounts&) = delete;
  ~RunCounts() {
    run_state.in_case = false;
    passed_checks.fetch_add(run_state.passed_checks, std::memory_order_relaxed);
    expected_failures.fetch_add(run_state.tolerated_failures, std::memory_order_relaxed);
  }
};

bool run_stopped() {
  return run_settings.abort_after != 0 &&
         failed_checks.load(std::memory_order_relaxed) >= run_settings.abort_after;
}

// Whether the section path given by -c leaves out a section of this name
// here: a section at a depth the path names must carry the path's name there.
bool filtered_out(const std::string& name) {
  const std::vector<std::string>& path = run_settings.section_filters;
  if (path.empty() || run_state.levels.empty())
    return false;  // no path, or not in a run of a case
  std::size_t depth = 0;
  for (std::size_t index = 1; index < run_state.levels.size(); ++index) {
    const Level& level = run_state.levels[index];
    if (level.generator == nullptr && !level.blocked)
      ++depth;
  }
  return depth < path.size() && path[depth] != name;
}

std::string value_name(std::size_t index) {
  return "value " + std::to_string(index + 1);
}

void ensure_root() {
  if (run_state.levels.empty())
    run_state.levels.emplace_back();
}

// Closes the levels of a run at its end, by exception too, so that each
// generator's value is left as the harness's sections are.
class RunLevels {
 public:
  RunLevels() {
    run_state.levels.clear();
    run_state.levels.emplace_back();
    run_state.random_generators = 0;
  }
  RunLevels(const RunLevels&) = delete;
  RunLevels& operator=(const RunLevels&) = delete;
  ~RunLevels() {
    if (run_state.levels.size() > 1)
      close_level(1);
    run_state.levels.clear();
  }
};

}  // namespace

std::size_t open_level(check_harness::detail::SectionScope* generator) {
  ensure_root();
  run_state.levels.back().child_entered = true;
  Level& level = run_state.levels.emplace_back();
  level.generator.reset(generator);
  return run_state.levels.size() - 1;
}

void close_level(std::size_t depth) {
  while (run_state.levels.size() > depth) {
    Level& level = run_state.levels.back();
    const bool announce = level.generator != nullptr && level.next_value != 0;
    const char* file = level.file;
    const int line = level.line;
    const std::size_t next = level.next_value;
    level.generator.reset();  // leaves the value's section
    run_state.levels.pop_back();
    if (announce) {
      // Back at the generator's own level, whose child this run has
      // entered: the scope only makes the next value known.
      const check_harness::detail::SectionScope known(file, line, value_name(next));
    }
  }
}

bool level_blocked() {
  return !run_state.levels.empty() && run_state.levels.back().blocked;
}

SectionGuard::SectionGuard(const char* file, int line, const std::string& name, const std::string&) {
  if (level_blocked())
    return;  // found in the run that enters its generator's value, as that value's
  if (filtered_out(name))
    return;  // never made known to the harness, so no run is spent on it
  scope_.emplace(file, line, name);
  if (*scope_)
    depth_ = open_level(nullptr);
}

SectionGuard::~SectionGuard() {
  if (depth_ != 0)
    close_level(depth_);
}

bool failures_tolerated() {
  return run_state.tolerant;
}

void count_tolerated_failure() {
  ++run_state.tolerated_failures;
}

void count_passed_check() {
  if (run_state.in_case)
    ++run_state.passed_checks;
  else
    passed_checks.fetch_add(1, std::memory_order_relaxed);  // a thread the case started
}

bool failed_as_expected(const TestCase& test) {
  const std::lock_guard<std::mutex> hold(expected_failure_cases_lock);
  for (const TestCase* failed : expected_failure_cases) {
    if (failed == &test)
      return true;
  }
  return false;
}

CheckTotals check_totals() {
  return {passed_checks.load(std::memory_order_relaxed), failed_checks.load(std::memory_order_relaxed),
          expected_failures.load(std::memory_order_relaxed)};
}

void set_run_settings(CaseRunSettings settings) {
  run_settings = std::move(settings);
  failed_checks.store(0, std::memory_order_relaxed);
  passed_checks.store(0, std::memory_order_relaxed);
  expected_failures.store(0, std::memory_order_relaxed);
  const std::lock_guard<std::mutex> hold(expected_failure_cases_lock);
  expected_failure_cases.clear();
}

const CaseRunSettings& case_run_settings() {
  return run_settings;
}

bool count_failed_check() {
  const std::size_t failed = failed_checks.fetch_add(1, std::memory_order_relaxed) + 1;
  return run_settings.abort_after != 0 && failed >= run_settings.abort_after;
}

bool skip_throw_checks() {
  return run_settings.skip_throw_checks;
}

void run_test_case(const void* context, check_harness::Bench&) {
  const TestCase& test = *static_cast<const TestCase*>(context);
  if (run_stopped()) {
    check_harness::skip_case("not run: the run stopped after " + std::to_string(run_settings.abort_after) +
                             " failed checks (-x)");
  }
  const RunCounts counts;
  run_state.tolerant = test.may_fail || test.should_fail;
  clear_unscoped_messages();
  try {
    const RunLevels levels;
    test.body();
  } catch (const check_harness::CaseSkipped&) {
    throw;  // the harness reports the case skipped
  } catch (const check_harness::CheckFailure&) {
    if (!run_state.tolerant)
      throw;  // reported by the harness
    // A tolerated failure was shown where it happened.
  }
#if defined(__GLIBCXX__)
  catch (abi::__forced_unwind&) {
    throw;
  }
#endif
  catch (...) {
    if (!run_state.tolerant) {
      count_failed_check();  // an exception that left the case
      throw;
    }
    count_tolerated_failure();
    std::printf("failed (tolerated) with an unexpected exception:\n  %s\n", current_exception_text().c_str());
  }
  const bool tolerant = std::exchange(run_state.tolerant, false);
  if (tolerant && run_state.tolerated_failures != 0) {
    const std::lock_guard<std::mutex> hold(expected_failure_cases_lock);
    expected_failure_cases.push_back(&test);
  }
  if (tolerant && test.should_fail && run_state.tolerated_failures == 0) {
    check_harness::fail_check(
        "the case is marked [!shouldfail], and every check in it held",
        check_harness::SourceLocation(test.file.c_str(), static_cast<std::uint_least32_t>(test.line), 0));
  }
}

}  // namespace Detail

std::uint32_t getSeed() {
  return Detail::run_settings.seed;
}

namespace Generators::Detail {

bool blocked(const char* file, int line) {
  using ::Catch::Detail::run_state;
  ::Catch::Detail::ensure_root();
  const ::Catch::Detail::Level& current = run_state.levels.back();
  if (!current.blocked && !current.child_entered)
    return false;
  if (!current.blocked) {
    // The scope only makes the first value known: the level's child is taken.
    const check_harness::detail::SectionScope known(file, line, ::Catch::Detail::value_name(0));
  }
  run_state.levels.back().child_entered = true;
  ::Catch::Detail::Level& level = run_state.levels.emplace_back();
  level.blocked = true;
  level.child_entered = true;
  return true;
}

bool enter_value(const char* file, int line, std::size_t index) {
  auto scope =
      std::make_unique<check_harness::detail::SectionScope>(file, line, ::Catch::Detail::value_name(index));
  if (!*scope)
    return false;
  const std::size_t depth = ::Catch::Detail::open_level(scope.release());
  ::Catch::Detail::Level& level = ::Catch::Detail::run_state.levels[depth];
  level.file = file;
  level.line = line;
  return true;
}

void announce_value(const char* file, int line, std::size_t index) {
  ::Catch::Detail::Level& level = ::Catch::Detail::run_state.levels.back();
  if (level.generator != nullptr && level.file == file && level.line == line)
    level.next_value = index;
}

std::uint32_t next_random_seed() {
  // Each random generator of a run gets a seed of its own, the same on every run.
  return ::Catch::Detail::run_settings.seed ^ (0x9e3779b9u * ++::Catch::Detail::run_state.random_generators);
}

}  // namespace Generators::Detail
}  // namespace Catch
