// A suite of REALISTIC_CASES cases whose bodies do what the cases of real
// suites do: build and compare strings and containers, format numbers, write
// to a string stream, throw and catch an exception (one case in six), touch a
// thread_local and allocate. Each case's amount of work is drawn from its
// number, log-uniformly between about 1 and 500 us on this machine (median
// about 22 us), so small cases dominate as they do in real suites.
//
// One source, built six ways:
//   REALISTIC_HARNESS   registered with the check harness (REALISTIC_REUSE_THREADS:
//                       the program's choice of reused workers, 1, or a new
//                       thread per case, 0)
//   REALISTIC_GTEST     registered with GoogleTest, the peer
//   REALISTIC_CATCH2    registered with Catch2 2 (REGISTER_TEST_CASE), a peer
//   REALISTIC_DOCTEST   registered with doctest, a peer
//   REALISTIC_FLOOR     no runner: usage realistic-floor WIDTH, every body on
//                       a new thread, at most WIDTH alive, joined as they end;
//                       WIDTH 0 runs the bodies one after another on the main
//                       thread, which prices the bodies alone
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(REALISTIC_HARNESS)
#include <source_location>

#include "check_harness/registration.hpp"
#include "check_harness/worker_reuse.hpp"
#define REALISTIC_CHECK(condition) VORN_CHECK(condition)
#elif defined(REALISTIC_GTEST)
#include <gtest/gtest.h>
#define REALISTIC_CHECK(condition) ASSERT_TRUE(condition)
#elif defined(REALISTIC_CATCH2)
#include <catch2/catch.hpp>
#define REALISTIC_CHECK(condition) REQUIRE(condition)
#elif defined(REALISTIC_DOCTEST)
#include <doctest/doctest.h>
#define REALISTIC_CHECK(condition) REQUIRE(condition)
#elif defined(REALISTIC_FLOOR)
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#define REALISTIC_CHECK(condition) \
  if (!(condition))                \
  std::abort()
#else
#error "build with REALISTIC_HARNESS, REALISTIC_GTEST, REALISTIC_CATCH2, REALISTIC_DOCTEST or REALISTIC_FLOOR"
#endif

namespace {

constexpr std::size_t kCaseCount = REALISTIC_CASES;

std::uint64_t mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// Steps of work for case `number`: log-uniform over [1, 500] steps, one step
// being about a microsecond of the work below.
std::size_t steps_of(std::size_t number) {
  const double unit = static_cast<double>(mix(number) >> 11) / static_cast<double>(std::uint64_t{1} << 53);
  return static_cast<std::size_t>(std::exp(unit * std::log(500.0)));
}

thread_local std::size_t cases_on_this_thread = 0;

void build_and_compare_strings(std::size_t steps, std::size_t seed) {
  std::vector<std::string> words;
  for (std::size_t step = 0; step < steps; ++step) {
    words.push_back("item-");
    words.back() += std::to_string(seed + step);
  }
  std::string joined;
  for (const std::string& word : words) {
    joined += word;
    joined += ',';
  }
  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  std::sort(reversed.begin(), reversed.end());
  REALISTIC_CHECK(joined.size() > words.size());
  REALISTIC_CHECK(sorted == reversed);
}

void fill_and_look_up_maps(std::size_t steps, std::size_t seed) {
  std::map<std::size_t, std::string> ordered;
  std::unordered_map<std::string, std::size_t> by_name;
  for (std::size_t step = 0; step < steps; ++step) {
    ordered.emplace(seed * 31 + step, std::to_string(step));
    std::string key = "k";
    key += std::to_string(step);
    by_name.emplace(std::move(key), step);
  }
  REALISTIC_CHECK(ordered.size() == steps);
  REALISTIC_CHECK(by_name.at("k0") == 0);
}

void format_numbers(std::size_t steps, std::size_t seed) {
  std::ostringstream stream;
  for (std::size_t step = 0; step < steps; ++step) {
    stream << std::setw(8) << std::hex << (seed ^ step) << ' ' << std::fixed << std::setprecision(3)
           << static_cast<double>(step) / 7.0 << '\n';
  }
  char expected[64];
  std::snprintf(expected, sizeof expected, "%8zx 0.000\n", seed);
  REALISTIC_CHECK(stream.str().rfind(expected, 0) == 0);
}

void throw_and_catch(std::size_t seed) {
  try {
    throw std::runtime_error("refused input " + std::to_string(seed));
  } catch (const std::runtime_error& error) {
    REALISTIC_CHECK(std::string(error.what()).find(std::to_string(seed)) != std::string::npos);
  }
}

// Work is shared out over the kinds in shares fixed by the case's number.
void run_body(std::size_t number) {
  ++cases_on_this_thread;
  const std::uint64_t draw = mix(number ^ 0x5A5A);
  const std::size_t steps = steps_of(number);
  // Items per step measured so that a step takes about a microsecond here
  // (the bodies alone: realistic-floor 0).
  constexpr std::size_t kItemsPerStep = 5;
  build_and_compare_strings(kItemsPerStep * steps / 3 + 1, number);
  fill_and_look_up_maps(kItemsPerStep * steps / 4 + 1, number);
  format_numbers(kItemsPerStep * steps / 4 + 1, number);
  if (draw % 6 == 0)
    throw_and_catch(number);
  REALISTIC_CHECK(cases_on_this_thread > 0);
}

// Names sort as the number does: "case_0042".
[[maybe_unused]] std::string case_name(std::size_t number) {
  std::string name = std::to_string(number);
  name.insert(0, 4 - std::min<std::size_t>(4, name.size()), '0');
  return name.insert(0, "case_");
}

// The harness, Catch2 and doctest take a plain function per case.
template <std::size_t Number>
void body() {
  run_body(Number);
}

// The harness and doctest keep a pointer to a case's name (Catch2 copies it):
// the names live as long as the process.
[[maybe_unused]] std::array<std::string, kCaseCount>& names() {
  static std::array<std::string, kCaseCount> table;
  return table;
}

}  // namespace

#if defined(REALISTIC_HARNESS) || defined(REALISTIC_CATCH2) || defined(REALISTIC_DOCTEST)

namespace {

template <std::size_t Number>
void register_one() {
  std::string& name = names()[Number] = case_name(Number);
#if defined(REALISTIC_HARNESS)
  name.insert(0, "realistic::");
  check_harness::register_case(name.c_str(), &check_harness::detail::run_case_body<&body<Number>>, {},
                               std::source_location::current());
#elif defined(REALISTIC_CATCH2)
  REGISTER_TEST_CASE(&body<Number>, name);
#else
  // doctest has no documented registration at run time: this is the call its
  // TEST_CASE expands to.
  doctest::detail::regTest(doctest::detail::TestCase(&body<Number>, __FILE__, __LINE__,
                                                     doctest_detail_test_suite_ns::getCurrentTestSuite()) *
                           name.c_str());
#endif
}

template <std::size_t... Numbers>
bool register_all(std::index_sequence<Numbers...>) {
  (register_one<Numbers>(), ...);
  return true;
}

[[maybe_unused]] const bool registered = register_all(std::make_index_sequence<kCaseCount>());

}  // namespace

#endif

#if defined(REALISTIC_HARNESS)

int main(int argc, char** argv) {
  // Reused workers are the default; the other build asks for a new thread per case.
  check_harness::reuse_case_threads(REALISTIC_REUSE_THREADS);
  return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
}

#elif defined(REALISTIC_GTEST)

namespace {

class RealisticCase : public testing::Test {
 public:
  explicit RealisticCase(std::size_t number) : number_(number) {}
  void TestBody() override { run_body(number_); }

 private:
  std::size_t number_;
};

[[maybe_unused]] const bool registered = [] {
  for (std::size_t number = 0; number < kCaseCount; ++number) {
    testing::RegisterTest("Realistic", case_name(number).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [number]() -> testing::Test* { return new RealisticCase(number); });
  }
  return true;
}();

}  // namespace

#elif defined(REALISTIC_FLOOR)

namespace {

constexpr std::size_t kStackSize = std::size_t{2} << 20;

struct Finished {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<pthread_t> threads;
};

struct Job {
  std::size_t number;
  Finished* finished;
};

void* run_job(void* raw) {
  Job* job = static_cast<Job*>(raw);
  run_body(job->number);
  {
    std::lock_guard guard(job->finished->mutex);
    job->finished->threads.push_back(pthread_self());
  }
  job->finished->ready.notify_one();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const long width = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
  if (width < 0) {
    std::fputs("usage: realistic-floor WIDTH (0: the bodies on the main thread)\n", stderr);
    return 2;
  }
  if (width == 0) {
    for (std::size_t number = 0; number < kCaseCount; ++number)
      run_body(number);
    return 0;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackSize);
  Finished finished;
  std::vector<Job> jobs(kCaseCount);
  std::size_t started = 0;
  std::size_t running = 0;
  while (started < kCaseCount || running > 0) {
    while (running < static_cast<std::size_t>(width) && started < kCaseCount) {
      jobs[started] = {started, &finished};
      pthread_t thread;
      if (pthread_create(&thread, &attributes, &run_job, &jobs[started]) != 0)
        return 1;
      ++started;
      ++running;
    }
    pthread_t done;
    {
      std::unique_lock lock(finished.mutex);
      finished.ready.wait(lock, [&] { return !finished.threads.empty(); });
      done = finished.threads.front();
      finished.threads.pop_front();
    }
    pthread_join(done, nullptr);
    --running;
  }
  pthread_attr_destroy(&attributes);
  return 0;
}

#endif
