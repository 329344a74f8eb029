// One shard's share of a selection.
#pragma once

#include "cli/options.hpp"
#include "run/selection.hpp"

namespace check_harness {

// Keeps the cases whose position in the selection leaves the remainder
// shard.index when divided by shard.total; the others count as filtered out.
// Applied before any shuffle, so that every shard of one run agrees on the
// positions and together they keep each selected case exactly once.
void keep_shard(Selection& selection, const Shard& shard);

}  // namespace check_harness
