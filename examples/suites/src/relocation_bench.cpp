// A benchmark: set-up outside bench.run is not measured; the body inside is
// run as often as the harness asks. Without --bench it runs once, as a test.
#include <cstdint>
#include <vector>

#include <check_harness/bench.hpp>
#include <vorn_elf/vorn_elf.hpp>

VORN_BENCH_CASE(relocation, patches_a_32_bit_word) {
  std::vector<std::uint8_t> image(64, 0);
  std::uint64_t value = 0;
  bench.run([&] {
    const bool patched = vorn_elf::apply_relocation(image, 8, 3, value++ & 0xFFFF, 0).has_value();
    check_harness::keep(patched);
  });
  // Type 3 writes bits 0-19 of the word alone.
  VORN_CHECK_LE(VORN_CHECK_OK(vorn_elf::read_u32(image, 8)), 0xFFFFFu);
}
