/*
 * Cuts a selection down to one shard by dealing its cases out in turn, keeping their relative
 * order.
 */
#include "run/sharding.hpp"

#include <utility>
#include <vector>

namespace check_harness {

void keep_shard(Selection& selection, const Shard& shard) {
  std::vector<CheckCase> share;
  // shard.total must not be zero; 10 cases over 3 shards reserve 4 places.
  share.reserve(selection.kept.size() / shard.total + 1);
  for (std::size_t position = 0; position < selection.kept.size(); ++position) {
    if (position % shard.total == shard.index)
      share.push_back(std::move(selection.kept[position]));
  }
  selection.filtered_out += selection.kept.size() - share.size();
  selection.kept = std::move(share);
}

}  // namespace check_harness
