// Which registered cases a listing or a run keeps, in registry order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "check_harness/check_harness.hpp"
#include "cli/options.hpp"

namespace check_harness {

struct Selection {
  std::vector<CheckCase> kept;  // copies; `ignore` already adjusted for the run-ignored mode
  std::size_t filtered_out = 0;
};

Selection select_cases(std::span<const CheckCase> registered, const RunOptions& options);

}  // namespace check_harness
