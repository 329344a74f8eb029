#include "report/bench_text.hpp"

#include <algorithm>
#include <cstdio>

namespace check_harness {
namespace {

// One decimal, and the whole part in groups of three, so that figures of
// very different sizes stay readable at a glance.
std::string grouped_nanoseconds(double nanoseconds) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.1f", std::max(nanoseconds, 0.0));
  const std::string plain = digits;
  const std::size_t point = plain.find('.');
  std::string grouped;
  for (std::size_t index = 0; index < point; ++index) {
    if (index > 0 && (point - index) % 3 == 0)
      grouped += ',';
    grouped += plain[index];
  }
  return grouped + plain.substr(point);
}

}  // namespace

std::string bench_figures_text(const BenchFigures& figures) {
  return grouped_nanoseconds(figures.median_ns) + " ns/iter (+/- " + grouped_nanoseconds(figures.spread_ns) +
         ")";
}

}  // namespace check_harness
