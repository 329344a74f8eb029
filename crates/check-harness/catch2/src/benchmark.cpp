// Measuring a BENCHMARK body: a warm-up that also estimates the time of one
// iteration, samples of enough iterations each to stand well above the
// clock's resolution, and the mean and standard deviation per iteration with
// the percentile intervals of a bootstrap over the samples.
#include <catch2/compat/benchmark.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "case_run.hpp"

namespace Catch::Benchmark::Detail {
namespace {

using Settings = ::Catch::Detail::BenchmarkSettings;

// One sample lasts at least this long, a thousand times a steady clock's
// usual resolution, so that reading the clock costs nothing that shows.
constexpr std::uint64_t kSampleNs = 1'000'000;
constexpr std::uint64_t kMostIterations = INT_MAX;  // the Chronometer counts in int

struct Estimate {
  double point = 0;
  double low = 0;
  double high = 0;
};

double mean_of(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values)
    sum += value;
  return sum / static_cast<double>(values.size());
}

double deviation_of(const std::vector<double>& values, double mean) {
  if (values.size() < 2)
    return 0;
  double squares = 0;
  for (const double value : values)
    squares += (value - mean) * (value - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// The iterations per sample: doubles a batch until the warm-up time has
// passed and the last batch's timed part lasted long enough to time (or the
// whole batch, set-up included, lasted ten samples), then scales that batch's
// time per iteration to one sample.
std::uint64_t warm_up(Sampler sampler, void* body, std::uint64_t warmup_ns) {
  constexpr std::uint64_t kTimedBatchNs = kSampleNs / 10;
  const std::uint64_t start = now_ns();
  std::uint64_t iterations = 1;
  while (true) {
    const std::uint64_t batch_start = now_ns();
    const std::uint64_t took = sampler(body, iterations);
    const std::uint64_t end = now_ns();
    const bool timed = took >= kTimedBatchNs || end - batch_start >= 10 * kSampleNs;
    if ((end - start >= warmup_ns && timed) || iterations >= kMostIterations / 2) {
      const double per_iteration =
          static_cast<double>(std::max<std::uint64_t>(took, 1)) / static_cast<double>(iterations);
      const double wanted = std::ceil(static_cast<double>(kSampleNs) / per_iteration);
      // No more than a few doublings past a batch the warm-up has seen end.
      const std::uint64_t most = std::min(iterations * 16, kMostIterations);
      return static_cast<std::uint64_t>(std::clamp(wanted, 1.0, static_cast<double>(most)));
    }
    iterations *= 2;
  }
}

// The bootstrap's percentile intervals of the mean and the deviation.
void bootstrap(const std::vector<double>& samples, const Settings& settings, Estimate& mean,
               Estimate& deviation) {
  std::mt19937 engine(::Catch::Detail::case_run_settings().seed);
  std::uniform_int_distribution<std::size_t> pick(0, samples.size() - 1);
  std::vector<double> means(settings.resamples);
  std::vector<double> deviations(settings.resamples);
  std::vector<double> resample(samples.size());
  for (std::size_t round = 0; round < settings.resamples; ++round) {
    for (double& value : resample)
      value = samples[pick(engine)];
    means[round] = mean_of(resample);
    deviations[round] = deviation_of(resample, means[round]);
  }
  const auto interval = [&](std::vector<double>& values, Estimate& estimate) {
    std::sort(values.begin(), values.end());
    const double tail = (1 - settings.confidence) / 2;
    const auto at = [&](double fraction) {
      const double index = fraction * static_cast<double>(values.size() - 1);
      return values[static_cast<std::size_t>(std::lround(index))];
    };
    estimate.low = at(tail);
    estimate.high = at(1 - tail);
  };
  interval(means, mean);
  interval(deviations, deviation);
}

// "1.234 us": three significant digits in the unit that fits.
std::string duration_text(double ns) {
  const char* unit = "ns";
  if (ns >= 1e9) {
    ns /= 1e9;
    unit = "s";
  } else if (ns >= 1e6) {
    ns /= 1e6;
    unit = "ms";
  } else if (ns >= 1e3) {
    ns /= 1e3;
    unit = "us";
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.4g %s", ns, unit);
  return text;
}

std::string estimate_text(const char* label, const Estimate& estimate, bool analysis) {
  std::string text = std::string("  ") + label + " " + duration_text(estimate.point);
  if (analysis)
    text += " (low " + duration_text(estimate.low) + ", high " + duration_text(estimate.high) + ")";
  return text + "\n";
}

}  // namespace

BenchmarkMode benchmark_mode() {
  switch (::Catch::Detail::case_run_settings().benchmarks.mode) {
    case Settings::Mode::Measure:
      return BenchmarkMode::Measure;
    case Settings::Mode::Skip:
      return BenchmarkMode::Skip;
    case Settings::Mode::Once:
      break;
  }
  return BenchmarkMode::Once;
}

void measure(const std::string& name, Sampler sampler, void* body) {
  const Settings& settings = ::Catch::Detail::case_run_settings().benchmarks;
  const std::uint64_t iterations = warm_up(sampler, body, settings.warmup_ms * 1'000'000);
  std::vector<double> samples(std::max<std::size_t>(settings.samples, 1));
  for (double& sample : samples)
    sample = static_cast<double>(sampler(body, iterations)) / static_cast<double>(iterations);
  Estimate mean{mean_of(samples)};
  Estimate deviation{deviation_of(samples, mean.point)};
  const bool analysis = settings.analysis && samples.size() > 1;
  if (analysis)
    bootstrap(samples, settings, mean, deviation);
  const std::string text = "benchmark: " + name + "\n  " + std::to_string(samples.size()) + " samples of " +
                           std::to_string(iterations) + (iterations == 1 ? " iteration" : " iterations") +
                           "\n" + estimate_text("mean", mean, analysis) +
                           estimate_text("std dev", deviation, analysis);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace Catch::Benchmark::Detail
