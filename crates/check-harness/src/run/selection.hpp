// Which registered cases a listing or a run keeps, in registry order, and
// one shard's share of them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "check_harness/check_harness.hpp"
#include "cli/options.hpp"

namespace check_harness {

struct Selection {
  std::vector<CheckCase> kept;  // copies; `ignore` already adjusted for the run-ignored mode
  std::size_t filtered_out = 0;
};

Selection select_cases(std::span<const CheckCase> registered, const RunOptions& options);

// Keeps the cases whose position in the selection leaves the remainder
// shard.index when divided by shard.total; the others count as filtered out.
// Applied before any shuffle, so that every shard of one run agrees on the
// positions and together they keep each selected case exactly once.
// Marks the kept cases that match any of `filters` (by part of the name, or
// `@tag`) to run with no other case beside them.
void mark_exclusive(Selection& selection, const std::vector<std::string>& filters);

void keep_shard(Selection& selection, const Shard& shard);

}  // namespace check_harness
