/*
 * Decides which registered cases stay in a run. select_cases copies the cases that pass the
 * filters, skip words and mode checks, and counts the others. mark_exclusive and keep_shard then
 * work on that Selection in place, and keep_shard adds to the same count.
 */
#include "run/selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_harness/case_traits.hpp"

namespace check_harness {
namespace {

// Whether `tag` is one of the space-separated words in the case's tags.
bool has_tag(const CheckCase& check, std::string_view tag) {
  if (check.traits == nullptr || check.traits->tags == nullptr || tag.empty())
    return false;
  std::string_view words = check.traits->tags;
  while (!words.empty()) {
    // The last word has no space after it, so npos is cut to the remaining length. For "slow net"
    // the first end is 4 and 5 characters go; then end is 3 and the rest goes, which ends the
    // loop.
    const std::size_t end = std::min(words.find(' '), words.size());
    if (words.substr(0, end) == tag)
      return true;
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

// A word "@tag" also selects the cases that carry the tag; it still matches
// names as any word does, so no filter selects less than it used to.
bool matches_any(const CheckCase& check, const std::vector<std::string>& words, bool exact) {
  const std::string_view name = check.name;
  for (const std::string& word : words) {
    // An empty word is found in every name, so unless exact is set it selects every case as a
    // filter and drops every case as a skip word.
    if (exact ? name == word : name.find(word) != std::string_view::npos)
      return true;
    if (word.size() > 1 && word.front() == '@' && has_tag(check, std::string_view(word).substr(1)))
      return true;
  }
  return false;
}

bool keeps(const CheckCase& check, const RunOptions& options) {
  if (!options.filters.empty() && !matches_any(check, options.filters, options.exact))
    return false;
  // Tested after the filters and regardless of them: a case that matches both lists is dropped.
  if (matches_any(check, options.skip, options.exact))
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
    // Cleared on the copy only, after keeps has read the registered flag, so that the case runs
    // instead of being reported as ignored.
    if (options.run_ignored != RunIgnored::No)
      selection.kept.back().ignore = false;
  }
  selection.filtered_out = registered.size() - selection.kept.size();
  return selection;
}

void mark_exclusive(Selection& selection, const std::vector<std::string>& filters) {
  if (filters.empty())
    return;
  for (CheckCase& check : selection.kept) {
    // Matches by part of the name even when the run's own filters are exact.
    if (matches_any(check, filters, false))
      check.exclusive = true;
  }
}

void keep_shard(Selection& selection, const Shard& shard) {
  std::vector<CheckCase> share;
  share.reserve(selection.kept.size() / shard.total + 1);
  for (std::size_t position = 0; position < selection.kept.size(); ++position) {
    if (position % shard.total == shard.index)
      share.push_back(std::move(selection.kept[position]));
  }
  // Moving cases out leaves the size of kept unchanged, so the difference is right until the next
  // line replaces the vector.
  selection.filtered_out += selection.kept.size() - share.size();
  selection.kept = std::move(share);
}

}  // namespace check_harness
