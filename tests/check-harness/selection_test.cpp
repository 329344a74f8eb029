// Which cases a listing or run keeps, and the filtered-out count.
#include "run/selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using check_harness::CheckCase;
using check_harness::ExpectedAbort;
using check_harness::RunIgnored;
using check_harness::RunOptions;

// Five cases whose order the rows below rely on. "image" occurs in three names, "relative" in one;
// only the third case is ignored and only the fourth expects an abort.
std::vector<CheckCase> registry() {
  std::vector<CheckCase> cases(5);
  cases[0].name = "tests::applies_fields";
  cases[1].name = "tests::image_relative";
  cases[2].name = "tests::skipped_image";
  cases[2].ignore = true;
  cases[3].name = "tests::should_abort";
  cases[3].expected_abort.mode = ExpectedAbort::Mode::Any;
  cases[4].name = "tests::uses_image_address";
  return cases;
}

struct Row {
  const char* what;
  RunOptions options;
  std::vector<std::string> kept;
  // Parallel to `kept`: entry i is the flag expected on the i-th kept copy. Running ignored cases,
  // with Yes or Only, clears the flag, so "tests::skipped_image" is then expected with false.
  std::vector<bool> ignore;  // of the kept copies
};

// Starts from default options, so that a row states only what it changes.
RunOptions with(auto change) {
  RunOptions options;
  change(options);
  return options;
}

TEST(Selection, KeepsRegistryOrderAndCountsTheRest) {
  const std::vector<Row> rows = {
      {"no filters",
       {},
       {"tests::applies_fields", "tests::image_relative", "tests::skipped_image", "tests::should_abort",
        "tests::uses_image_address"},
       {false, false, true, false, false}},
      {"substring filter",
       with([](RunOptions& o) { o.filters = {"image"}; }),
       {"tests::image_relative", "tests::skipped_image", "tests::uses_image_address"},
       {false, true, false}},
      {"any of several filters",
       with([](RunOptions& o) {
         // One matching filter is enough: "applies" keeps the first case and "abort" the fourth,
         // still in registry order.
         o.filters = {"applies", "abort"};
       }),
       {"tests::applies_fields", "tests::should_abort"},
       {false, false}},
      {"exact needs the whole name",
       with([](RunOptions& o) {
         // The "tests::" prefix is part of the name, so this matches no case and all five count as
         // filtered out.
         o.filters = {"image_relative"};
         o.exact = true;
       }),
       {},
       {}},
      {"exact whole name",
       with([](RunOptions& o) {
         o.filters = {"tests::image_relative"};
         o.exact = true;
       }),
       {"tests::image_relative"},
       {false}},
      {"skip words accumulate",
       with([](RunOptions& o) {
         // One matching skip word drops a case: "image" takes three and "applies" one, which
         // leaves one of the five.
         o.skip = {"image", "applies"};
       }),
       {"tests::should_abort"},
       {false}},
      {"exact skip leaves substrings",
       with([](RunOptions& o) {
         // Exact governs skip words as well as filters; no case is named just "image", so nothing
         // is dropped.
         o.skip = {"image"};
         o.exact = true;
       }),
       {"tests::applies_fields", "tests::image_relative", "tests::skipped_image", "tests::should_abort",
        "tests::uses_image_address"},
       {false, false, true, false, false}},
      {"exclude expected aborts",
       with([](RunOptions& o) { o.exclude_should_panic = true; }),
       {"tests::applies_fields", "tests::image_relative", "tests::skipped_image",
        "tests::uses_image_address"},
       {false, false, true, false}},
      {"run ignored too",
       with([](RunOptions& o) { o.run_ignored = RunIgnored::Yes; }),
       {"tests::applies_fields", "tests::image_relative", "tests::skipped_image", "tests::should_abort",
        "tests::uses_image_address"},
       {false, false, false, false, false}},
      {"only ignored",
       with([](RunOptions& o) { o.run_ignored = RunIgnored::Only; }),
       {"tests::skipped_image"},
       {false}},
      {"only ignored after a filter that drops it",
       with([](RunOptions& o) {
         // A case must pass both conditions. Only the third case is ignored, and its name lacks
         // "relative"; the second has the word but is not ignored.
         o.run_ignored = RunIgnored::Only;
         o.filters = {"relative"};
       }),
       {},
       {}},
  };
  const std::vector<CheckCase> cases = registry();
  for (const Row& row : rows) {
    const check_harness::Selection selection = check_harness::select_cases(cases, row.options);
    std::vector<std::string> names;
    std::vector<bool> ignore;
    for (const CheckCase& check : selection.kept) {
      names.emplace_back(check.name);
      ignore.push_back(check.ignore);
    }
    // Comparing whole vectors checks the order as well as the membership.
    EXPECT_EQ(names, row.kept) << row.what;
    EXPECT_EQ(ignore, row.ignore) << row.what;
    // Cases dropped for any reason count alike, whether by filter, skip word, expected abort or
    // ignore setting: "only ignored" keeps one of five and expects 4.
    EXPECT_EQ(selection.filtered_out, cases.size() - row.kept.size()) << row.what;
  }
}

TEST(Selection, LeavesTheRegistryUntouched) {
  const std::vector<CheckCase> cases = registry();
  RunOptions options;
  // Yes is the setting that clears the flag on the kept copies, so a selection that wrote through
  // to its input would show up in the third case.
  options.run_ignored = RunIgnored::Yes;
  (void)check_harness::select_cases(cases, options);
  EXPECT_TRUE(cases[2].ignore);
}

}  // namespace
