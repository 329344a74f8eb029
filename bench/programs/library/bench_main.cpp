// Registers the relocation benchmarks and runs the ones the command line
// selects. The fingerprint is measured by its own executables, in rounds.
#include <benchmark/benchmark.h>

namespace bench {
void register_relocation_benchmarks();
void register_relocation_table_benchmarks();
}  // namespace bench

int main(int argc, char** argv) {
  bench::register_relocation_benchmarks();
  bench::register_relocation_table_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
