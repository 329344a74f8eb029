// hash_local_source over 10,000 small files, reached all from one source
// (fan-out) or each through the one before (chain), next to the floor: a loop
// that opens, reads and hashes the same files and nothing else.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fixture_tree.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

// Rates come from the totals recorded when the tree was built, so the traversal and its floor are
// scaled alike. The item count includes the root file.
void finish(benchmark::State& state, const bench::SmallTree& tree) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tree.files.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.bytes));
  state.counters["files"] = static_cast<double>(tree.files.size());
}

// The tree is fetched before the loop, so building it on the first call is not timed.
void hash_local_source_tree(benchmark::State& state, const bench::SmallTree& (*make_tree)()) {
  const bench::SmallTree& tree = make_tree();
  for (auto _ : state) {
    // Both objects start empty in each iteration, so the size check below counts this traversal
    // alone.
    vorn_elf::Sha256 digest;
    vorn_elf::VisitedSet visited;
    if (!vorn_elf::hash_local_source(digest, tree.root, visited)) {
      state.SkipWithError("hash_local_source failed");
      return;
    }
    // A traversal that stopped early would look fast, so any count other than the root plus its
    // small files ends the run with an error instead of a figure.
    if (visited.size() != tree.files.size()) {
      state.SkipWithError("the traversal did not reach every file");
      return;
    }
    auto fingerprint = digest.finalize();
    benchmark::DoNotOptimize(fingerprint);
  }
  finish(state, tree);
}

void open_read_hash_floor(benchmark::State& state, const bench::SmallTree& (*make_tree)()) {
  const bench::SmallTree& tree = make_tree();
  std::vector<std::uint8_t> buffer;
  for (auto _ : state) {
    vorn_elf::Sha256 digest;
    for (const std::string& file : tree.files) {
      // read_file grows the buffer but does not shrink it: after a 4,000-byte file, a 1,100-byte
      // one leaves old bytes behind it. Only the first `size` bytes may be hashed.
      const std::size_t size = bench::read_file(file.c_str(), buffer);
      digest.update(std::span(buffer).first(size));
    }
    auto fingerprint = digest.finalize();
    benchmark::DoNotOptimize(fingerprint);
  }
  finish(state, tree);
}

}  // namespace

namespace bench {

void register_small_file_benchmarks() {
  // Wall time is used so that waiting on file reads counts towards the figure.
  const auto configure = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
  };
  configure(
      benchmark::RegisterBenchmark("hash_local_source/fan_out_10000", hash_local_source_tree, &fan_out_tree));
  configure(benchmark::RegisterBenchmark("open_read_hash_floor/fan_out_10000", open_read_hash_floor,
                                         &fan_out_tree));
  configure(
      benchmark::RegisterBenchmark("hash_local_source/chain_10000", hash_local_source_tree, &chain_tree));
  configure(
      benchmark::RegisterBenchmark("open_read_hash_floor/chain_10000", open_read_hash_floor, &chain_tree));
}

}  // namespace bench
