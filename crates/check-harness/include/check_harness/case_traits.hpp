// What a case may carry beyond its descriptor: tags, the benchmark mark, and a
// body that takes a context (a table row) and the benchmark handle. Plain
// cases carry none of it (CheckCase::traits is null).
#pragma once

#include "check_harness/check_harness.hpp"

namespace check_harness {

class Bench;

struct CaseTraits {
  // Words separated by spaces, e.g. "fast io"; the filter "@fast" selects by them.
  const char* tags = nullptr;
  // Listed as "benchmark"; measured under --bench, run once as a smoke test otherwise.
  bool benchmark = false;
  // When set, the harness calls body(context, bench) instead of the runner.
  const void* context = nullptr;
  void (*body)(const void* context, Bench& bench) = nullptr;
};

inline bool is_benchmark(const CheckCase& check) {
  return check.traits != nullptr && check.traits->benchmark;
}

}  // namespace check_harness
