// Measuring a benchmark body: choose how many iterations make one sample,
// take the samples within a short budget, and keep the median and the spread
// of the time per iteration.
#include "check_harness/bench.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

namespace check_harness {
namespace {

using Clock = std::chrono::steady_clock;

// Short, so that a suite of benchmarks finishes in seconds; the median of
// many short samples is steadier than one long sample against a noisy machine.
constexpr std::chrono::nanoseconds kBudget = std::chrono::milliseconds(250);
constexpr std::size_t kWantedSamples = 25;
// A body so slow that the budget allows fewer samples still gets these many.
constexpr std::size_t kFewestSamples = 3;
constexpr std::uint64_t kMostIterations = std::uint64_t{1} << 40;

std::chrono::nanoseconds time_batch(void (*batch)(void*, std::uint64_t), void* body,
                                    std::uint64_t iterations) {
  const Clock::time_point start = Clock::now();
  batch(body, iterations);
  return Clock::now() - start;
}

// The smallest count, found by growing it, whose batch lasts one sample's share
// of the budget; these batches also warm caches and branch predictors.
std::uint64_t calibrate(void (*batch)(void*, std::uint64_t), void* body) {
  constexpr std::chrono::nanoseconds kSampleTime = kBudget / kWantedSamples;
  std::uint64_t iterations = 1;
  while (iterations < kMostIterations) {
    const std::chrono::nanoseconds took = time_batch(batch, body, iterations);
    if (took >= kSampleTime)
      break;
    std::uint64_t next = iterations * 10;
    if (took.count() > 0) {
      // Aim a little past the sample time, so that the next batch most likely ends the search.
      const double scale = 1.2 * static_cast<double>(kSampleTime.count()) / static_cast<double>(took.count());
      next = std::min(next, static_cast<std::uint64_t>(static_cast<double>(iterations) * scale) + 1);
    }
    iterations = std::min(std::max(next, iterations + 1), kMostIterations);
  }
  return iterations;
}

}  // namespace

void Bench::run_batches(Batch batch, void* body) {
  if (mode_ == Mode::Once) {
    batch(body, 1);
    return;
  }
  const std::uint64_t iterations = calibrate(batch, body);
  std::vector<double> per_iteration;
  per_iteration.reserve(kWantedSamples);
  const Clock::time_point start = Clock::now();
  while (per_iteration.size() < kWantedSamples &&
         (per_iteration.size() < kFewestSamples || Clock::now() - start < kBudget)) {
    const std::chrono::nanoseconds took = time_batch(batch, body, iterations);
    per_iteration.push_back(static_cast<double>(took.count()) / static_cast<double>(iterations));
  }
  std::sort(per_iteration.begin(), per_iteration.end());
  const std::size_t count = per_iteration.size();
  figures_.median_ns = count % 2 == 1 ? per_iteration[count / 2]
                                      : (per_iteration[count / 2 - 1] + per_iteration[count / 2]) / 2;
  figures_.spread_ns = per_iteration[(3 * count) / 4] - per_iteration[count / 4];
  figures_.iterations = iterations;
  figures_.samples = count;
  measured_ = true;
}

}  // namespace check_harness
