// Fuzzes apply_relocations against single apply_relocation calls made in the
// same order on a copy of the image: the table must succeed with exactly the
// copy's bytes, or fail at the first entry whose single call fails, with that
// call's error and its index, and leave the image exactly as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "fuzz_check.hpp"
#include "vorn_elf/vorn_elf.hpp"

namespace {

using vorn_elf::RelocationEntry;
using vorn_fuzz::require;
using Bytes = std::vector<std::uint8_t>;

// Mostly defined types, now and then any number.
std::uint32_t pick_type(FuzzedDataProvider& input) {
  static constexpr std::uint32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 12};
  if (input.ConsumeIntegralInRange<int>(0, 15) == 0)
    return input.ConsumeIntegral<std::uint32_t>();
  return input.PickValueInArray(kTypes);
}

// Mostly inside a small image, so that entries overlap; now and then far out.
std::size_t pick_offset(FuzzedDataProvider& input, std::size_t image_size) {
  switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return std::numeric_limits<std::size_t>::max() - input.ConsumeIntegralInRange<std::size_t>(0, 8);
    case 1:
      return input.ConsumeIntegral<std::size_t>();
    default:
      return input.ConsumeIntegralInRange<std::size_t>(0, image_size + 2);
  }
}

std::uint64_t pick_value(FuzzedDataProvider& input, std::uint32_t image_base) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return image_base + input.ConsumeIntegralInRange<std::uint64_t>(0, 0x40010);
    case 1:
      return input.ConsumeIntegralInRange<std::uint64_t>(0, 0x200000);
    default:
      return input.ConsumeIntegral<std::uint64_t>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto image_base = input.ConsumeBool() ? 0x4C000u : input.ConsumeIntegral<std::uint32_t>();
  Bytes image = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 32));
  std::vector<RelocationEntry> table(input.ConsumeIntegralInRange<std::size_t>(0, 24));
  for (RelocationEntry& entry : table) {
    entry.type = pick_type(input);
    entry.offset = pick_offset(input, image.size());
    entry.value = pick_value(input, image_base);
  }
  // Now and then all but the last entry over and over, then the last: a
  // table longer than the undo log kept on the stack, whose failing entry
  // may come after hundreds of writes.
  if (table.size() > 1 && input.ConsumeIntegralInRange<int>(0, 3) == 3) {
    const RelocationEntry last = table.back();
    table.pop_back();
    for (std::size_t from = 0; table.size() < 400; ++from) {
      const RelocationEntry again = table[from];
      table.push_back(again);
    }
    table.push_back(last);
  }

  Bytes model = image;
  std::optional<std::size_t> failing;
  vorn_elf::Result<void> single;
  for (std::size_t index = 0; index < table.size() && !failing; ++index) {
    single = vorn_elf::apply_relocation(model, table[index].offset, table[index].type, table[index].value,
                                        image_base);
    if (!single)
      failing = index;
  }

  const Bytes before = image;
  const vorn_elf::Result<void> result = vorn_elf::apply_relocations(image, table, image_base);
  if (!failing) {
    require(result.has_value(), "a table whose single calls all succeed succeeds");
    require(image == model, "a table writes what its single calls write, in order");
    return 0;
  }
  require(!result.has_value(), "a table with a failing entry fails");
  require(image == before, "a failed table leaves the image as it was");
  const vorn_elf::ElfError& error = result.error();
  const vorn_elf::ElfError& expected = single.error();
  require(error.entry() == failing, "the error names the first failing entry");
  require(error.kind() == expected.kind() && error.message() == expected.message() &&
              error.debug() == expected.debug(),
          "the error reads as the single call's");
  require(error.relocation_failure() == expected.relocation_failure() &&
              error.relocation_type() == expected.relocation_type() && error.value() == expected.value() &&
              error.offset() == expected.offset(),
          "the error carries the single call's data");
  require(expected.offset() == table[*failing].offset, "a relocation failure knows its offset");
  return 0;
}
