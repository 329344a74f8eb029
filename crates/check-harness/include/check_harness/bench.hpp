// Benchmark cases.
//
//   #include <check_harness/bench.hpp>
//
//   VORN_BENCH_CASE(image, reads_words) {
//     std::vector<std::uint8_t> image(4096);   // set-up: not measured
//     bench.run([&] { check_harness::keep(read_word(image, 64)); });
//   }
//
// Under --bench the harness measures the body given to bench.run: it picks an
// iteration count that makes one sample last a few milliseconds, takes a
// fixed number of samples within a short time budget, and reports the median
// time per iteration and the spread of the samples. Without --bench the body
// runs once, so that the benchmark still works as a smoke test of its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "check_harness/case_traits.hpp"
#include "check_harness/registration.hpp"

namespace check_harness {

// What one measured benchmark reports; times in nanoseconds per iteration.
struct BenchFigures {
  double median_ns = 0;
  double spread_ns = 0;          // between the first and the third quartile of the samples
  std::uint64_t iterations = 0;  // per sample
  std::size_t samples = 0;
};

// The handle a benchmark case receives. The harness makes one per run of the
// case; the case calls run() once with the body to measure.
class Bench {
 public:
  enum class Mode : std::uint8_t { Once, Measure };
  explicit Bench(Mode mode) : mode_(mode) {}

  template <class Body>
  void run(Body&& body) {
    using Stored = std::remove_reference_t<Body>;
    run_batches(&repeat<Stored>, const_cast<void*>(static_cast<const void*>(&body)));
  }

  // Set after a measured run(); null before and in Once mode.
  const BenchFigures* figures() const { return measured_ ? &figures_ : nullptr; }

 private:
  using Batch = void (*)(void* body, std::uint64_t iterations);

  template <class Stored>
  static void repeat(void* body, std::uint64_t iterations) {
    Stored& callable = *static_cast<Stored*>(body);
    for (std::uint64_t done = 0; done < iterations; ++done)
      callable();
  }

  void run_batches(Batch batch, void* body);

  Mode mode_;
  bool measured_ = false;
  BenchFigures figures_{};
};

// Keeps the compiler from dropping the computation of `value` as unused.
template <class T>
inline void keep(const T& value) {
  asm volatile("" : : "r"(&value) : "memory");
}

namespace detail {

// Adapts a benchmark body to the CaseTraits body form.
template <void (*Body)(Bench&)>
void run_bench_body(const void* /*context*/, Bench& bench) {
  Body(bench);
}

bool register_benchmark(const char* name, void (*body)(const void*, Bench&), SourceLocation location);

}  // namespace detail
}  // namespace check_harness

#define VORN_BENCH_CASE(module, name)                                                     \
  static void VORN_CHECK_CASE_JOIN_(module, name)(::check_harness::Bench & bench);        \
  [[maybe_unused]] static const bool VORN_CHECK_CASE_FLAG_(module, name) =                \
      ::check_harness::detail::register_benchmark(                                        \
          #module "::" #name,                                                             \
          &::check_harness::detail::run_bench_body<&VORN_CHECK_CASE_JOIN_(module, name)>, \
          VORN_SOURCE_LOCATION_());                                                       \
  static void VORN_CHECK_CASE_JOIN_(module, name)(::check_harness::Bench & bench)
