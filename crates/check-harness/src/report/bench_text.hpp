// A measured benchmark's figures as every report writes them, and the word a
// listing uses for a case's kind.
#pragma once

#include <string>
#include <string_view>

#include "check_harness/bench.hpp"
#include "check_harness/case_traits.hpp"

namespace check_harness {

// "1,234.5 ns/iter (+/- 56.7)": the median time per iteration and the spread
// between the first and third quartile of the samples.
std::string bench_figures_text(const BenchFigures& figures);

inline std::string_view listed_kind(const CheckCase& desc) {
  return is_benchmark(desc) ? "benchmark" : "test";
}

}  // namespace check_harness
