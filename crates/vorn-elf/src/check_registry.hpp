// The self-check executable's registry and entry function.
#pragma once

#include <cstddef>

#include "check_harness/check_harness.hpp"

namespace vorn_elf {

inline constexpr std::size_t kCheckCaseCount = 5;
// The five built-in check cases, in ascending order of name.
extern const check_harness::CheckCase* const check_registry[kCheckCaseCount];

// Hands the registry to the harness; returns only when the run succeeded.
void main();

}  // namespace vorn_elf
