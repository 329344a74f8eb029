// A section's relocation table of 100,000 entries, per entry: apply_relocations
// against a loop of single apply_relocation calls (the library's, out of
// line), the same loop with the relocation code inline in the caller (what an
// inline apply_relocation in the public header would give), and the floor: the
// inline read-modify-write of each entry's word with no test at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "relocation_fields.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

constexpr std::size_t kEntries = 100'000;
constexpr std::uint32_t kImageBase = 0x4C000;

// Type 8 (a 19-bit instruction field in words) at every word of a text
// section, in a shuffled order, as a linker meets a table sorted by symbol.
struct Section {
  std::vector<std::uint8_t> image;
  std::vector<vorn_elf::RelocationEntry> table;
};

const Section& section() {
  static const Section made = [] {
    Section s;
    s.image.assign(kEntries * 4, 0xA5);
    std::mt19937_64 random(20261216);
    for (std::size_t i = 0; i < kEntries; ++i)
      s.table.push_back({i * 4, 8, (random() % 0x80000) * 4});
    std::shuffle(s.table.begin(), s.table.end(), random);
    return s;
  }();
  return made;
}

void set_items(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

void table_floor(benchmark::State& state) {
  std::vector<std::uint8_t> image = section().image;
  const auto& table = section().table;
  for (auto _ : state) {
    for (const vorn_elf::RelocationEntry& entry : table) {
      std::uint32_t word;
      std::memcpy(&word, image.data() + entry.offset, 4);
      word = (word & ~std::uint32_t{0x7FFFF}) | static_cast<std::uint32_t>(entry.value >> 2);
      std::memcpy(image.data() + entry.offset, &word, 4);
    }
    benchmark::ClobberMemory();
  }
  set_items(state);
}

void table_apply_relocations(benchmark::State& state) {
  std::vector<std::uint8_t> image = section().image;
  const auto& table = section().table;
  for (auto _ : state) {
    auto result = vorn_elf::apply_relocations(image, table, kImageBase);
    benchmark::DoNotOptimize(result);
    if (!result)
      state.SkipWithError("the table failed");
  }
  set_items(state);
}

// The same table with its last entry failing: every entry is written, then
// put back.
void table_apply_relocations_failing_last(benchmark::State& state) {
  std::vector<std::uint8_t> image = section().image;
  std::vector<vorn_elf::RelocationEntry> table = section().table;
  table.back().type = 12;
  for (auto _ : state) {
    auto result = vorn_elf::apply_relocations(image, table, kImageBase);
    benchmark::DoNotOptimize(result);
    if (result)
      state.SkipWithError("the table succeeded");
  }
  set_items(state);
}

// A linker's loop over the table, stopping at the first failure, which it
// cannot undo.
void table_single_calls(benchmark::State& state) {
  std::vector<std::uint8_t> image = section().image;
  const auto& table = section().table;
  for (auto _ : state) {
    for (const vorn_elf::RelocationEntry& entry : table) {
      auto result = vorn_elf::apply_relocation(image, entry.offset, entry.type, entry.value, kImageBase);
      if (!result) [[unlikely]] {
        state.SkipWithError("an entry failed");
        break;
      }
    }
    benchmark::ClobberMemory();
  }
  set_items(state);
}

void table_single_calls_inline(benchmark::State& state) {
  std::vector<std::uint8_t> image = section().image;
  const auto& table = section().table;
  for (auto _ : state) {
    for (const vorn_elf::RelocationEntry& entry : table) {
      auto result = vorn_elf::relocation_detail::apply_one<true>(
          image, {entry.offset, entry.type, entry.value}, kImageBase);
      if (!result) [[unlikely]] {
        state.SkipWithError("an entry failed");
        break;
      }
    }
    benchmark::ClobberMemory();
  }
  set_items(state);
}

// The failure path whole: the call that fails, its error made, read through
// its accessors and dropped, with no text asked for.
void failure_path(benchmark::State& state) {
  std::vector<std::uint8_t> image(16);
  for (auto _ : state) {
    std::uint64_t value = 0x4B000;
    benchmark::DoNotOptimize(value);
    auto result = vorn_elf::apply_relocation(image, 8, 9, value, kImageBase);
    benchmark::DoNotOptimize(result.error().value());
    benchmark::DoNotOptimize(result.error().offset());
  }
}

// The same failure, with its message asked for.
void failure_path_with_message(benchmark::State& state) {
  std::vector<std::uint8_t> image(16);
  for (auto _ : state) {
    std::uint64_t value = 0x4B000;
    benchmark::DoNotOptimize(value);
    auto result = vorn_elf::apply_relocation(image, 8, 9, value, kImageBase);
    std::string message = result.error().message();
    benchmark::DoNotOptimize(message);
  }
}

}  // namespace

namespace bench {

void register_relocation_table_benchmarks() {
  benchmark::RegisterBenchmark("relocation_table/floor_rmw_inline", table_floor);
  benchmark::RegisterBenchmark("relocation_table/apply_relocations", table_apply_relocations);
  benchmark::RegisterBenchmark("relocation_table/apply_relocations_failing_last",
                               table_apply_relocations_failing_last);
  benchmark::RegisterBenchmark("relocation_table/single_calls", table_single_calls);
  benchmark::RegisterBenchmark("relocation_table/single_calls_inline", table_single_calls_inline);
  benchmark::RegisterBenchmark("relocation_failure/no_text", failure_path);
  benchmark::RegisterBenchmark("relocation_failure/with_message", failure_path_with_message);
}

}  // namespace bench
