// The benchmark handle's two modes, and how its figures read in a report.
#include <gtest/gtest.h>

#include <cstdint>

#include "check_harness/bench.hpp"
#include "report/bench_text.hpp"

namespace {

using check_harness::Bench;
using check_harness::BenchFigures;

TEST(BenchHandle, OnceRunsTheBodyOnceAndMeasuresNothing) {
  Bench bench(Bench::Mode::Once);
  int runs = 0;
  bench.run([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  // A null pointer, not a set of zeros, tells a caller that nothing was measured.
  EXPECT_EQ(bench.figures(), nullptr);
}

TEST(BenchHandle, MeasureRunsWholeSamplesAndReportsTheMedianPerIteration) {
  Bench bench(Bench::Mode::Measure);
  std::uint64_t runs = 0;
  bench.run([&] {
    ++runs;
    check_harness::keep(runs);
  });
  const BenchFigures* figures = bench.figures();
  // A fatal check, since the lines below read through the pointer.
  ASSERT_NE(figures, nullptr);
  EXPECT_GE(figures->samples, 3u);
  // A body this short has to be repeated within a sample, so a single iteration would mean that
  // calibration had not scaled it up.
  EXPECT_GT(figures->iterations, 1u);
  // Calibration runs come first, then whole samples.
  EXPECT_GT(runs, figures->iterations * figures->samples);
  EXPECT_GT(figures->median_ns, 0.0);
  EXPECT_GE(figures->spread_ns, 0.0);
}

TEST(BenchText, GroupsTheWholePartAndKeepsOneDecimal) {
  // 812.25 and 56.75 are exact in binary and so are true ties at one decimal; the expected texts
  // take the even digit, 812.2 and 56.8. The spread is grouped like the median, as 1,000.0 shows.
  const struct {
    double median;
    double spread;
    const char* text;
  } rows[] = {
      {0.04, 0, "0.0 ns/iter (+/- 0.0)"},
      {812.25, 9.14, "812.2 ns/iter (+/- 9.1)"},
      {1234.5, 56.75, "1,234.5 ns/iter (+/- 56.8)"},
      {123456789.0, 1000.0, "123,456,789.0 ns/iter (+/- 1,000.0)"},
  };
  for (const auto& row : rows) {
    BenchFigures figures;
    figures.median_ns = row.median;
    figures.spread_ns = row.spread;
    EXPECT_EQ(check_harness::bench_figures_text(figures), row.text) << row.median;
  }
}

}  // namespace
