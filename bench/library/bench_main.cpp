// Registers the library benchmarks from their tables and runs the ones the
// command line selects. The link-time-optimised build holds the relocation
// benchmarks alone.
#include <benchmark/benchmark.h>

namespace bench {
void register_relocation_benchmarks();
void register_large_source_benchmarks();
void register_small_file_benchmarks();
}  // namespace bench

int main(int argc, char** argv) {
  bench::register_relocation_benchmarks();
#if !defined(VORN_BENCH_RELOCATION_ONLY)
  bench::register_large_source_benchmarks();
  bench::register_small_file_benchmarks();
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
