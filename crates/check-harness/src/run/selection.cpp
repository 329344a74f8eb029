#include "run/selection.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace check_harness {
namespace {

bool matches_any(std::string_view name, const std::vector<std::string>& words, bool exact) {
  for (const std::string& word : words) {
    if (exact ? name == word : name.find(word) != std::string_view::npos)
      return true;
  }
  return false;
}

bool keeps(const CheckCase& check, const RunOptions& options) {
  const std::string_view name = check.name;
  if (!options.filters.empty() && !matches_any(name, options.filters, options.exact))
    return false;
  if (matches_any(name, options.skip, options.exact))
    return false;
  if (options.exclude_should_panic && check.expected_abort.mode != ExpectedAbort::Mode::None)
    return false;
  if (options.run_ignored == RunIgnored::Only && !check.ignore)
    return false;
  return true;
}

}  // namespace

Selection select_cases(std::span<const CheckCase> registered, const RunOptions& options) {
  Selection selection;
  selection.kept.reserve(registered.size());
  for (const CheckCase& check : registered) {
    if (!keeps(check, options))
      continue;
    selection.kept.push_back(check);
    if (options.run_ignored != RunIgnored::No)
      selection.kept.back().ignore = false;
  }
  selection.filtered_out = registered.size() - selection.kept.size();
  return selection;
}

void keep_shard(Selection& selection, const Shard& shard) {
  std::vector<CheckCase> share;
  share.reserve(selection.kept.size() / shard.total + 1);
  for (std::size_t position = 0; position < selection.kept.size(); ++position) {
    if (position % shard.total == shard.index)
      share.push_back(std::move(selection.kept[position]));
  }
  selection.filtered_out += selection.kept.size() - share.size();
  selection.kept = std::move(share);
}

}  // namespace check_harness
