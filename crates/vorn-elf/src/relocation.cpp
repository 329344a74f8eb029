// The failures of apply_relocation (its checks and stores are inline in the
// public header): each returns an error that keeps its numbers and writes
// its message out only when read, so a rejected relocation allocates nothing.
#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf::relocation_detail {

Result<void> unrepresentable(std::uint32_t relocation, std::uint64_t shown) noexcept {
  return Result<void>(std::unexpect, ElfError::RelocationFailure::Unrepresentable, relocation, shown);
}

Result<void> unknown(std::uint32_t relocation) noexcept {
  return Result<void>(std::unexpect, ElfError::RelocationFailure::UnknownRelocation, relocation, 0);
}

Result<void> outside_section() noexcept {
  return Result<void>(std::unexpect, ElfError::RelocationFailure::OutsideSection, 0, 0);
}

}  // namespace vorn_elf::relocation_detail
