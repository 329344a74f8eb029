// Fuzzes align and align_address: every result is the least multiple of the
// alignment at or above the input, and each error appears exactly under its
// condition, judged with 128-bit arithmetic that cannot wrap.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fuzz_check.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_fuzz::require;
using Wide = unsigned __int128;

// Draws mostly powers of two, with some near misses and arbitrary numbers, so that both the
// rounding and the refusal are reached.
std::size_t pick_alignment(FuzzedDataProvider& input) {
  const auto selector = input.ConsumeIntegral<std::uint8_t>();
  // Stays within 0 to 63, so the shifts below are defined for a 64-bit size.
  const unsigned exponent = selector % 64;
  // The top two bits choose the branch: selectors 0 to 127 give an exact power of two. Selector
  // 130 has exponent 2 and yields 4 to 7, so this branch can still hit a power; the checks judge
  // the number itself, not the branch.
  switch (selector >> 6) {
    case 0:
    case 1:
      return std::size_t{1} << exponent;
    case 2:  // one bit too many, or zero
      return (std::size_t{1} << exponent) + input.ConsumeIntegralInRange<std::size_t>(0, 3);
    default:
      return input.ConsumeIntegral<std::size_t>();
  }
}

template <class T>
T pick_number(FuzzedDataProvider& input) {
  const auto selector = input.ConsumeIntegral<std::uint8_t>();
  // Drawn before the switch, so each branch consumes the same amount of input.
  const auto raw = input.ConsumeIntegral<T>();
  switch (selector % 3) {
    case 0:  // close to the top, where rounding up overflows
      return std::numeric_limits<T>::max() - (raw & 0xFFFF);
    case 1:
      return raw & 0xFFFF;
    default:
      return raw;
  }
}

// The least multiple of `alignment` (a power of two) not below `value`.
Wide round_up(Wide value, Wide alignment) {
  // For 0x41 and 0x10 this is 0x50 / 0x10 * 0x10, or 0x50. The alignment must not be zero, which
  // callers rule out first.
  return (value + alignment - 1) / alignment * alignment;
}

// Reads an error, so callers first require that the result has none of its value.
void require_link(const vorn_elf::ElfError& error, std::string_view message, std::string_view property) {
  require(error.kind() == vorn_elf::ElfError::Kind::Link && error.message() == message, property);
}

void check_align(std::size_t value, std::size_t alignment) {
  auto result = vorn_elf::align(value, alignment);
  // Zero has no bit set and is refused here too, before round_up would divide by it.
  if (!std::has_single_bit(alignment)) {
    require(!result, "align refuses a non-power-of-two alignment");
    require_link(result.error(), "non-power-of-two section alignment", "align names the bad alignment");
    return;
  }
  const Wide expected = round_up(value, alignment);
  // The largest size with alignment 2 rounds to 2^64, one past what the type holds, so align must
  // report an error.
  if (expected > std::numeric_limits<std::size_t>::max()) {
    require(!result, "align fails when rounding up passes the largest size");
    require_link(result.error(), "alignment overflow", "align names the overflow");
    return;
  }
  require(result.has_value(), "align succeeds when the rounded value fits");
  require(*result % alignment == 0, "align returns a multiple of the alignment");
  require(*result >= value, "align never rounds down");
  // Widened because value + alignment may itself pass 64 bits.
  require(Wide{*result} < Wide{value} + alignment, "align rounds up by less than the alignment");
  require(*result == expected, "align returns the least such multiple");
}

void check_align_address(std::uint32_t address, std::size_t alignment) {
  auto result = vorn_elf::align_address(address, alignment);
  if (!std::has_single_bit(alignment)) {
    require(!result, "align_address refuses a non-power-of-two alignment");
    require_link(result.error(), "non-power-of-two section alignment",
                 "align_address names the bad alignment");
    return;
  }
  const Wide expected = round_up(address, alignment);
  // Address 0xFFFFFFF1 with alignment 0x10 rounds to 0x100000000 and must fail, while 0xFFFFFFF0
  // stays as it is. The alignment may itself exceed 32 bits; address 0 still rounds to 0.
  if (expected > 0xFFFFFFFF) {
    require(!result, "align_address fails above the 32-bit address space");
    require_link(result.error(), "aligned address overflow", "align_address names the overflow");
    return;
  }
  require(result.has_value(), "align_address succeeds when the rounded address fits");
  require(*result % alignment == 0, "align_address returns a multiple of the alignment");
  require(*result >= address, "align_address never rounds down");
  require(Wide{*result} < Wide{address} + alignment, "align_address rounds up by less than the alignment");
  require(*result == expected, "align_address returns the least such multiple");
}

}  // namespace

// The order of the draws fixes what a saved input means, so changing it changes what existing
// inputs test. One alignment serves both functions.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t alignment = pick_alignment(input);
  const auto value = pick_number<std::size_t>(input);
  const auto address = pick_number<std::uint32_t>(input);
  check_align(value, alignment);
  check_align_address(address, alignment);
  return 0;
}
