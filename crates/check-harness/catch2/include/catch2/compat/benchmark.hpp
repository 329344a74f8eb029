// BENCHMARK and BENCHMARK_ADVANCED inside a case. In a run of checks the body
// runs once, as a smoke test of the code it measures, and the case passes or
// fails by its checks. When benchmarks are asked for (--bench or a
// --benchmark-* option) the body is measured where the case reaches it:
// warmed up, then timed over samples of many iterations each, and the mean
// and standard deviation per iteration are written into the case's output,
// each with the low and high end of its bootstrapped confidence interval.
// --skip-benchmarks leaves the bodies out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "catch2/compat/assertions.hpp"

namespace Catch {
namespace Benchmark {

class Chronometer;

namespace Detail {

enum class BenchmarkMode : std::uint8_t { Once, Measure, Skip };
BenchmarkMode benchmark_mode();

// Runs `iterations` iterations of the body behind `body` and returns the
// nanoseconds they took.
using Sampler = std::uint64_t (*)(void* body, std::uint64_t iterations);

// Measures through `sampler` and writes the figures under `name`.
void measure(const std::string& name, Sampler sampler, void* body);

inline std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Calls a body written with or without the iteration's index.
template <class Fun>
auto invoke(Fun& fun, int index, int) -> decltype(fun(index)) {
  return fun(index);
}
template <class Fun>
auto invoke(Fun& fun, int, long) -> decltype(fun()) {
  return fun();
}

}  // namespace Detail

// Keeps the compiler from dropping the computation of `value` as unused.
template <class T>
inline void keep_memory(T* pointer) {
  asm volatile("" : : "g"(pointer) : "memory");
}
inline void keep_memory() {
  asm volatile("" : : : "memory");
}
template <class T>
inline void deoptimize_value(T&& value) {
  keep_memory(&value);
}

// The timer BENCHMARK_ADVANCED hands its body: what runs inside measure() is
// timed, runs() times; what the body does around it is not. Bodies take it by
// value, so the time goes where every copy points.
class Chronometer {
 public:
  Chronometer(int runs, std::uint64_t& elapsed_ns) : runs_(runs), elapsed_ns_(&elapsed_ns) {}

  template <class Fun>
  void measure(Fun&& fun) {
    const std::uint64_t start = Detail::now_ns();
    for (int index = 0; index < runs_; ++index) {
      if constexpr (std::is_void_v<decltype(Detail::invoke(fun, index, 0))>) {
        Detail::invoke(fun, index, 0);
      } else {
        deoptimize_value(Detail::invoke(fun, index, 0));
      }
    }
    *elapsed_ns_ += Detail::now_ns() - start;
  }
  int runs() const { return runs_; }

 private:
  int runs_;
  std::uint64_t* elapsed_ns_;
};

class Benchmark {
 public:
  explicit Benchmark(std::string name) : name_(std::move(name)) {}
  explicit operator bool() const { return Detail::benchmark_mode() != Detail::BenchmarkMode::Skip; }
  const std::string& name() const { return name_; }

  template <class Fun>
  Benchmark& operator=(Fun body) {
    if (Detail::benchmark_mode() == Detail::BenchmarkMode::Measure) {
      Detail::measure(name_, &sample<Fun>, &body);
    } else {
      sample<Fun>(&body, 1);
    }
    return *this;
  }

 private:
  template <class Fun>
  static std::uint64_t sample(void* raw, std::uint64_t iterations) {
    Fun& body = *static_cast<Fun*>(raw);
    if constexpr (std::is_invocable_v<Fun&, Chronometer&>) {
      std::uint64_t elapsed_ns = 0;
      Chronometer meter(static_cast<int>(iterations), elapsed_ns);
      body(meter);
      return elapsed_ns;
    } else {
      const std::uint64_t start = Detail::now_ns();
      for (std::uint64_t done = 0; done < iterations; ++done) {
        if constexpr (std::is_void_v<decltype(body())>) {
          body();
        } else {
          deoptimize_value(body());
        }
      }
      return Detail::now_ns() - start;
    }
  }

  std::string name_;
};

}  // namespace Benchmark
}  // namespace Catch

#define INTERNAL_VC_BENCHMARK_(name, ...)              \
  if (::Catch::Benchmark::Benchmark name{__VA_ARGS__}) \
  name = [&]
#define BENCHMARK(...) INTERNAL_VC_BENCHMARK_(INTERNAL_VC_UNIQUE_(vc_benchmark_), __VA_ARGS__)
#define BENCHMARK_ADVANCED(...) INTERNAL_VC_BENCHMARK_(INTERNAL_VC_UNIQUE_(vc_benchmark_), __VA_ARGS__)
