// What the crash set-up adds to each thread: a case thread builds a
// CrashReadyThread (an alternate signal stack and its guard region), and so
// does every thread a case starts, through the thread start hook. Each figure
// is a thread started with a 2 MiB stack and joined, side by side with the
// floor (the same start and join, outside any case) in alternating rounds
// whose order rotates, so that a burst of load from elsewhere lands on every
// mode alike; the medians are printed.
//
// usage: crash-setup-rounds [ROUNDS [THREADS_PER_ROUND]]
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "crash/crash_signals.hpp"
#include "crash/signal_stack.hpp"
#include "crash/stack_guard.hpp"
#include "crash/thread_identity.hpp"
#include "threads/thread_start_hook.hpp"

namespace {

constexpr std::size_t kStackSize = std::size_t{2} << 20;

double nanoseconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void* do_nothing(void*) {
  return nullptr;
}

void* prepare_for_crashes(void*) {
  const check_harness::CrashReadyThread ready;
  return nullptr;
}

void* take_signal_stack(void*) {
  const check_harness::AlternateSignalStack stack;
  return nullptr;
}

// The floor of an alternate stack: memory mapped once and only switched to and
// back, as a pool of stacks kept across threads would do. One mapping serves
// every thread here, since they run one at a time.
void* switch_to_reused_stack(void*) {
  static void* const reused = ::mmap(nullptr, check_harness::kMinimumSignalStack * 2, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  stack_t own{};
  own.ss_sp = reused;
  own.ss_size = check_harness::kMinimumSignalStack * 2;
  stack_t previous{};
  ::sigaltstack(&own, &previous);
  ::sigaltstack(&previous, nullptr);
  return nullptr;
}

void* record_guard(void*) {
  const check_harness::StackGuardScope guard;
  return nullptr;
}

struct Mode {
  const char* label;
  void* (*routine)(void*);
  bool started_in_a_case;  // through the hook, which sets the thread up itself
};

const Mode kModes[] = {
    {"floor: start and join outside any case", &do_nothing, false},
    {"case thread: + CrashReadyThread", &prepare_for_crashes, false},
    {"  of which the alternate signal stack", &take_signal_stack, false},
    {"    floor: a mapping reused, sigaltstack only", &switch_to_reused_stack, false},
    {"  of which the guard region", &record_guard, false},
    {"thread a case starts (hook: name, stack, guard)", &do_nothing, true},
};

struct PerThread {
  double wall_ns;
  double cpu_ns;
};

PerThread run_round(const Mode& mode, int threads) {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, kStackSize);
  const double wall_start = nanoseconds(CLOCK_MONOTONIC);
  const double cpu_start = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  {
    const check_harness::ThreadNameScope name(mode.started_in_a_case ? "tests::measured" : nullptr);
    for (int i = 0; i < threads; ++i) {
      pthread_t thread{};
      if (::pthread_create(&thread, &attributes, mode.routine, nullptr) != 0) {
        std::fprintf(stderr, "crash-setup-rounds: a thread could not be started\n");
        std::exit(1);
      }
      ::pthread_join(thread, nullptr);
    }
  }
  const double wall = nanoseconds(CLOCK_MONOTONIC) - wall_start;
  const double cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
  ::pthread_attr_destroy(&attributes);
  return {wall / threads, cpu / threads};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (rounds <= 0 || threads <= 0) {
    std::fprintf(stderr, "usage: crash-setup-rounds [ROUNDS [THREADS_PER_ROUND]]\n");
    return 2;
  }
  check_harness::prepare_thread_start_hook();
  constexpr std::size_t kCount = std::size(kModes);
  std::vector<std::vector<double>> wall(kCount);
  std::vector<std::vector<double>> cpu(kCount);
  for (const Mode& mode : kModes)
    (void)run_round(mode, threads);  // warm-up: arenas, page tables, caches
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t step = 0; step < kCount; ++step) {
      const std::size_t m = (step + static_cast<std::size_t>(round)) % kCount;
      const PerThread figures = run_round(kModes[m], threads);
      wall[m].push_back(figures.wall_ns);
      cpu[m].push_back(figures.cpu_ns);
    }
  }
  std::printf("%d rounds of %d threads; medians per thread\n", rounds, threads);
  std::printf("%-50s %10s %10s %12s\n", "", "wall (us)", "CPU (us)", "CPU - floor");
  const double floor_cpu = median(cpu[0]);
  for (std::size_t m = 0; m < kCount; ++m) {
    const double cpu_median = median(cpu[m]);
    std::printf("%-50s %10.1f %10.1f %12.1f\n", kModes[m].label, median(wall[m]) / 1e3, cpu_median / 1e3,
                (cpu_median - floor_cpu) / 1e3);
  }
  return 0;
}
