// apply_relocation for every defined type and for each kind of failure, next
// to the floor: a plain little-endian read-modify-write of one word. Three
// more floors price what a routine of this shape adds to that write: a call,
// a result passed back through memory, and a switch on the type.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "vorn_elf/vorn_elf.hpp"

namespace {

// Makes a scalar input opaque to the optimiser, as if read from a table. A
// single register constraint: benchmark::DoNotOptimize's two-alternative
// "+m,r" form let GCC 12 hand the library a stale stack word for an input
// here (the image base arrived as part of a stack address).
template <class T>
inline void hide(T& value) {
  asm volatile("" : "+r"(value));
}

constexpr std::size_t kImageSize = 64;
constexpr std::uint32_t kImageBase = 0x4C000;

struct RelocationCase {
  const char* label;
  std::uint32_t relocation;
  std::uint64_t value;
  std::size_t offset;
  bool succeeds;
};

// A representable value for every defined type, then one input per failure:
// a value the field cannot hold, a field past the image, an unknown type.
constexpr std::array<RelocationCase, 17> kCases{{
    {"type:0", 0, 0x1234, 8, true},
    {"type:1", 1, 0x7F, 8, true},
    {"type:2", 2, 0x1234, 8, true},
    {"type:3", 3, 0xABCDE, 8, true},
    {"type:4", 4, 0x12345678, 8, true},
    {"type:5", 5, 0x123456789ABCDEF0, 8, true},
    {"type:6", 6, kImageBase + 0x100, 8, true},
    {"type:7", 7, 0x1000, 8, true},
    {"type:8", 8, 0x50120, 8, true},
    {"type:9", 9, kImageBase + 0x4000, 8, true},
    {"type:14", 14, 0x7FFF8, 8, true},
    {"type:15", 15, 0xFFFF0, 8, true},
    {"type:16", 16, 0x1FFFE0, 8, true},
    {"type:17", 17, 0x1FFFFF, 8, true},
    {"error:value_out_of_range", 7, 0x100000, 8, false},
    {"error:offset_out_of_bounds", 4, 0x1234, kImageSize - 2, false},
    {"error:unknown_type", 12, 0x1234, 8, false},
}};

// apply_relocation behind a call the compiler cannot see through, as it was
// before it became inline: what the call and the returned result cost it.
[[gnu::noinline]] vorn_elf::Result<void> apply_out_of_line(std::span<std::uint8_t> image, std::size_t offset,
                                                           std::uint32_t relocation, std::uint64_t value,
                                                           std::uint32_t image_base) {
  return vorn_elf::apply_relocation(image, offset, relocation, value, image_base);
}

template <bool OutOfLine>
void apply_relocation_bench(benchmark::State& state, RelocationCase entry) {
  std::array<std::uint8_t, kImageSize> image{};
  const std::span<std::uint8_t> span(image);
  // A case that does not do what its label says would measure the wrong path.
  if (vorn_elf::apply_relocation(span, entry.offset, entry.relocation, entry.value, kImageBase).has_value() !=
      entry.succeeds) {
    state.SkipWithError("unexpected outcome for this input");
    return;
  }
  for (auto _ : state) {
    std::size_t offset = entry.offset;
    std::uint32_t relocation = entry.relocation;
    std::uint64_t value = entry.value;
    std::uint32_t image_base = kImageBase;
    // The inputs arrive as if from a relocation table, not as constants.
    hide(offset);
    hide(relocation);
    hide(value);
    hide(image_base);
    auto result = OutOfLine ? apply_out_of_line(span, offset, relocation, value, image_base)
                            : vorn_elf::apply_relocation(span, offset, relocation, value, image_base);
    benchmark::DoNotOptimize(result);
  }
}

std::uint32_t load_le32(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return std::endian::native == std::endian::little ? word : std::byteswap(word);
}

void store_le32(std::uint8_t* bytes, std::uint32_t word) {
  if constexpr (std::endian::native != std::endian::little)
    word = std::byteswap(word);
  std::memcpy(bytes, &word, sizeof word);
}

// The floor: read one little-endian word, replace its low 20 bits, write it
// back. No tests, no call.
void relocation_floor(benchmark::State& state) {
  std::array<std::uint8_t, kImageSize> image{};
  for (auto _ : state) {
    std::size_t offset = 8;
    std::uint32_t field = 0xABCDE;
    hide(offset);
    hide(field);
    const std::uint32_t word = load_le32(image.data() + offset);
    store_le32(image.data() + offset, (word & ~std::uint32_t{0xFFFFF}) | field);
    benchmark::ClobberMemory();
  }
}

// The same read-modify-write behind a call the compiler cannot see through:
// what any out-of-line routine pays before doing its own work.
[[gnu::noinline]] void patch_word_out_of_line(std::span<std::uint8_t> image, std::size_t offset,
                                              std::uint32_t field) {
  const std::uint32_t word = load_le32(image.data() + offset);
  store_le32(image.data() + offset, (word & ~std::uint32_t{0xFFFFF}) | field);
  asm volatile("" ::: "memory");
}

void relocation_floor_call(benchmark::State& state) {
  std::array<std::uint8_t, kImageSize> image{};
  for (auto _ : state) {
    std::size_t offset = 8;
    std::uint32_t field = 0xABCDE;
    hide(offset);
    hide(field);
    patch_word_out_of_line(image, offset, field);
  }
}

// The same behind a call that returns the library's result type, which does
// not fit in registers and so goes back through memory.
[[gnu::noinline]] vorn_elf::Result<void> patch_word_out_of_line_result(std::span<std::uint8_t> image,
                                                                       std::size_t offset,
                                                                       std::uint32_t field) {
  const std::uint32_t word = load_le32(image.data() + offset);
  store_le32(image.data() + offset, (word & ~std::uint32_t{0xFFFFF}) | field);
  asm volatile("" ::: "memory");
  return {};
}

void relocation_floor_call_result(benchmark::State& state) {
  std::array<std::uint8_t, kImageSize> image{};
  for (auto _ : state) {
    std::size_t offset = 8;
    std::uint32_t field = 0xABCDE;
    hide(offset);
    hide(field);
    auto result = patch_word_out_of_line_result(image, offset, field);
    benchmark::DoNotOptimize(result);
  }
}

// The floor inline, with the field chosen by a switch on a type the compiler
// cannot see, over as many cases as apply_relocation has.
void relocation_floor_switch(benchmark::State& state) {
  std::array<std::uint8_t, kImageSize> image{};
  for (auto _ : state) {
    std::size_t offset = 8;
    std::uint32_t field = 0xABCDE;
    std::uint32_t relocation = 3;
    hide(offset);
    hide(field);
    hide(relocation);
    std::uint32_t mask = 0;
    switch (relocation) {
      case 0:
        mask = 0;
        break;
      case 1:
        mask = 0xFF;
        break;
      case 2:
        mask = 0xFFFF;
        break;
      case 3:
        mask = 0xFFFFF;
        break;
      case 4:
        mask = 0xFFFFFFFF;
        break;
      case 5:
        mask = 0x7FFFFFFF;
        break;
      case 6:
        mask = 0x3FFF;
        break;
      case 7:
        mask = 0x3FFFF;
        break;
      case 8:
        mask = 0x7FFFF;
        break;
      case 9:
        mask = 0xF0FFF;
        break;
      case 14:
        mask = 0x1FFF;
        break;
      case 15:
        mask = 0xFFF;
        break;
      case 16:
        mask = 0x7FF;
        break;
      case 17:
        mask = 0x1FFFFF;
        break;
      default:
        mask = 1;
        break;
    }
    const std::uint32_t word = load_le32(image.data() + offset);
    store_le32(image.data() + offset, (word & ~mask) | (field & mask));
    benchmark::ClobberMemory();
  }
}

}  // namespace

namespace bench {

void register_relocation_benchmarks() {
  benchmark::RegisterBenchmark("relocation_floor/rmw_word", relocation_floor);
  benchmark::RegisterBenchmark("relocation_floor/rmw_word_call", relocation_floor_call);
  benchmark::RegisterBenchmark("relocation_floor/rmw_word_call_result", relocation_floor_call_result);
  benchmark::RegisterBenchmark("relocation_floor/rmw_word_switch", relocation_floor_switch);
  for (const RelocationCase& entry : kCases) {
    benchmark::RegisterBenchmark((std::string("apply_relocation/") + entry.label).c_str(),
                                 apply_relocation_bench<false>, entry);
    benchmark::RegisterBenchmark((std::string("apply_relocation_out_of_line/") + entry.label).c_str(),
                                 apply_relocation_bench<true>, entry);
  }
}

}  // namespace bench
