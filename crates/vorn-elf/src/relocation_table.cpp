// apply_relocations: a section's table, all or nothing.
//
// The table is read once: each entry is tested and written as it comes, and
// the bytes it overwrites are kept in an undo log, so that when an entry
// fails the ones before it are put back, last first, and the caller sees no
// change. Reading the table a second time cost about the floor again
// (relocation_table/apply_relocations against floor_rmw_inline in
// bench/programs/library).
//
// Two cases keep the older form, which tests the whole table before its first
// write: a log that cannot be had (no memory for a large table), and a table
// that lies inside the image it patches, where a write can change an entry,
// even the one being written, so that the entries read back to undo it would
// not be the ones applied.
#include <functional>
#include <memory>
#include <new>

#include "relocation_fields.hpp"

namespace vorn_elf {
namespace {

using relocation_detail::apply_one;
using relocation_detail::Entry;

// Tables up to this many entries keep their log on the stack (2 KiB).
constexpr std::size_t kStackLogEntries = 256;

Entry entry_of(const RelocationEntry& entry) {
  return {entry.offset, entry.type, entry.value};
}

// Whether the table's bytes lie in the image, where writing an entry could
// change one not yet written.
bool table_in_image(std::span<const std::uint8_t> image, std::span<const RelocationEntry> relocations) {
  const auto* table = reinterpret_cast<const std::uint8_t*>(relocations.data());
  const std::less<const std::uint8_t*> before;
  return before(table, image.data() + image.size()) && before(image.data(), table + relocations.size_bytes());
}

// Every entry is tested before the first is written, so nothing has to be
// undone. Unless the writes can reach the table itself, the second pass needs
// none of the tests; when they can, each entry is tested again as it is
// written, so that no write lands outside the image.
Result<void> test_then_write(std::span<std::uint8_t> image, std::span<const RelocationEntry> relocations,
                             std::uint32_t image_base) {
  for (std::size_t index = 0; index < relocations.size(); ++index) {
    auto tested = apply_one<false>(image, entry_of(relocations[index]), image_base);
    if (!tested) [[unlikely]]
      return std::unexpected(std::move(tested.error()).at_entry(index));
  }
  if (table_in_image(image, relocations)) [[unlikely]] {
    for (const RelocationEntry& entry : relocations)
      (void)apply_one<true>(image, entry_of(entry), image_base);
    return {};
  }
  for (const RelocationEntry& entry : relocations)
    (void)apply_one<true, false>(image, entry_of(entry), image_base);
  return {};
}

// Puts back the fields of the first `written` entries, last first, so that
// where entries overlap the oldest bytes are the ones left.
[[gnu::cold, gnu::noinline]] void undo(std::span<std::uint8_t> image,
                                       std::span<const RelocationEntry> relocations, std::size_t written,
                                       const std::uint64_t* log) noexcept {
  while (written > 0) {
    --written;
    relocation_detail::restore_field(image, entry_of(relocations[written]), log[written]);
  }
}

// The one pass: each entry's old bytes go to the log slot of the same index.
// The loop walks pointers, the index is worked out only for an error; with
// `Roomy` the image is known to hold at least a doubleword, so that every
// bounds test is one comparison. Each bought about 0.05x to 0.1x of the floor
// (relocation_table/apply_relocations against floor_rmw_inline).
template <bool Roomy>
Result<void> write_with_undo_log(std::span<std::uint8_t> image, std::span<const RelocationEntry> relocations,
                                 std::uint32_t image_base, std::uint64_t* log) {
  std::uint64_t* slot = log;
  for (const RelocationEntry& entry : relocations) {
    if constexpr (Roomy) {
      if (image.size() < sizeof(std::uint64_t))
        __builtin_unreachable();
    }
    auto written = apply_one<true>(image, entry_of(entry), image_base, *slot);
    if (!written) [[unlikely]] {
      const auto index = static_cast<std::size_t>(slot - log);
      undo(image, relocations, index, log);
      return std::unexpected(std::move(written.error()).at_entry(index));
    }
    ++slot;
  }
  return {};
}

Result<void> write_with_undo_log(std::span<std::uint8_t> image, std::span<const RelocationEntry> relocations,
                                 std::uint32_t image_base, std::uint64_t* log) {
  if (image.size() >= sizeof(std::uint64_t))
    return write_with_undo_log<true>(image, relocations, image_base, log);
  return write_with_undo_log<false>(image, relocations, image_base, log);
}

}  // namespace

Result<void> apply_relocations(std::span<std::uint8_t> image, std::span<const RelocationEntry> relocations,
                               std::uint32_t image_base) {
  if (table_in_image(image, relocations)) [[unlikely]]
    return test_then_write(image, relocations, image_base);
  if (relocations.size() <= kStackLogEntries) {
    std::uint64_t log[kStackLogEntries];
    return write_with_undo_log(image, relocations, image_base, log);
  }
  const std::unique_ptr<std::uint64_t[]> log(new (std::nothrow) std::uint64_t[relocations.size()]);
  if (log == nullptr) [[unlikely]]
    return test_then_write(image, relocations, image_base);
  return write_with_undo_log(image, relocations, image_base, log.get());
}

}  // namespace vorn_elf
