// The self-check executable driven through its command line: selection by
// filters, --exact and --skip, ignored and benchmark modes, listing, help, the
// experimental gate and the refusals, compared as whole outputs.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/help_text.hpp"
#include "executables.hpp"
#include "test_support.hpp"

namespace {

using test_support::kElfCheck;
// The expectations below are tied to this list of five names: entries 1 and 3 contain
// "relocation", 3 and 4 contain "image". Adding, renaming or reordering a case changes the indices
// and the literal counts in these tests.
const std::vector<std::string>& kCases = test_support::kSelfCheckCases;

using Settings = std::map<std::string, std::optional<std::string>>;

// Runs the executable with none of the harness's settings inherited from the
// developer's shell, plus `settings`.
test_support::ProcessResult run_check(std::vector<std::string> args, const Settings& settings = {}) {
  // Callers pass only the options, and the executable's path goes in front of them.
  args.insert(args.begin(), kElfCheck);
  return test_support::run_process(args, test_support::hermetic_options(settings));
}

// The default report of a serial run in which every listed case has `result`.
std::string serial_report(const std::vector<std::string>& names, std::size_t filtered_out,
                          const std::string& result = "ok") {
  // The singular is used for exactly one case, so an empty selection reads "running 0 tests".
  std::string text =
      "\nrunning " + std::to_string(names.size()) + (names.size() == 1 ? " test\n" : " tests\n");
  for (const auto& name : names)
    text += "test " + name + " ... " + result + "\n";
  // All names count as passed or all as ignored, depending on `result`. The summary always says
  // "ok" with 0 failed, so the helper suits only runs without failures. For two names, 3 filtered
  // out and the default result it gives "2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered
  // out".
  const std::size_t passed = result == "ok" ? names.size() : 0;
  const std::size_t ignored = result == "ignored" ? names.size() : 0;
  text += "\ntest result: ok. " + std::to_string(passed) + " passed; 0 failed; " + std::to_string(ignored) +
          " ignored; 0 measured; " + std::to_string(filtered_out) + " filtered out; finished in {d}\n\n";
  return text;
}

struct SelectionCase {
  std::vector<std::string> args;
  // They must be in ascending order, because the expected report lists the names in the order
  // given here.
  std::vector<std::size_t> kept;  // indices into kCases
  // The default lets most rows of the table leave this out. The --bench rows set it to "ignored".
  std::string result = "ok";
};

// googletest finds this overload through the parameter's namespace and prints the arguments for a
// failing row, where it would otherwise dump the bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.args);
}

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, RunsExactlyTheSelectedCases) {
  const SelectionCase& c = GetParam();
  std::vector<std::string> args = c.args;
  // In the row {"--", "--exact"} this lands behind the "--" and is read as one more filter. No
  // case name contains it, so that row still selects nothing.
  args.push_back("--test-threads=1");  // registry order, so the whole report compares
  const auto result = run_check(args);
  std::vector<std::string> names;
  for (std::size_t index : c.kept)
    names.push_back(kCases[index]);
  EXPECT_EQ(result.status, 0) << result.err;
  // Names and filtered-out count together must cover the list: for {"image"} two names are kept
  // and 5 - 2 = 3 are filtered out.
  EXPECT_EQ(test_support::mask_duration(result.out),
            serial_report(names, kCases.size() - names.size(), c.result));
  EXPECT_EQ(result.err, "");
}

// Several filters keep a case that matches any of them, and each --skip removes more. --exact
// governs --skip as well: "relocation" is no full name, so with both options all five cases stay.
// It also needs the "tests::" prefix, without which nothing is selected. --bench alone reports
// ordinary cases as ignored, while adding --test runs them. A selection that comes out empty still
// ends with status 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Selection,
    ::testing::Values(SelectionCase{{}, {0, 1, 2, 3, 4}}, SelectionCase{{"image"}, {3, 4}},
                      SelectionCase{{"relocation"}, {1, 3}}, SelectionCase{{"ostrel", "kernel"}, {0, 2}},
                      SelectionCase{{"--exact", "run_relocation_is_image_relative"}, {}},
                      SelectionCase{{"--exact", "tests::run_relocation_is_image_relative"}, {3}},
                      SelectionCase{{"--skip", "relocation"}, {0, 2, 4}},
                      SelectionCase{{"--skip", "relocation", "--skip=image"}, {0, 2}},
                      SelectionCase{{"--exact", "--skip", "relocation"}, {0, 1, 2, 3, 4}},
                      SelectionCase{{"--ignored"}, {}}, SelectionCase{{"--include-ignored"}, {0, 1, 2, 3, 4}},
                      SelectionCase{{"--bench"}, {0, 1, 2, 3, 4}, "ignored"},
                      SelectionCase{{"--bench", "image"}, {3, 4}, "ignored"},
                      SelectionCase{{"--bench", "--test", "image"}, {3, 4}},
                      SelectionCase{{"--", "--exact"}, {}}));

TEST(CliBlackBox, ParallelRunReportsEveryCaseOnce) {
  // The thread count comes from the environment here and not from --test-threads. Results may then
  // arrive in any order, so each line is looked up on its own.
  const auto result = run_check({}, {{"VORN_CHECK_THREADS", "4"}});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const auto& name : kCases) {
    // The line ends on both sides make this match a whole line of the report.
    const std::string line = "\ntest " + name + " ... ok\n";
    const auto first = result.out.find(line);
    // Asserted, since the second search starts from the position found here.
    ASSERT_NE(first, std::string::npos) << name;
    EXPECT_EQ(result.out.find(line, first + 1), std::string::npos) << name;
  }
  EXPECT_NE(
      test_support::mask_duration(result.out)
          .find(
              "test result: ok. 5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}"),
      std::string::npos);
}

TEST(CliBlackBox, Listing) {
  std::string names;
  for (const auto& name : kCases)
    names += name + ": test\n";

  const auto pretty = run_check({"--list"});
  EXPECT_EQ(pretty.status, 0);
  EXPECT_EQ(pretty.out, names + "\n5 tests, 0 benchmarks\n");
  EXPECT_EQ(pretty.err, "");

  // With -q the names remain, but the blank line and the count are dropped.
  const auto terse = run_check({"--list", "-q"});
  EXPECT_EQ(terse.status, 0);
  EXPECT_EQ(terse.out, names);

  // The skip wins over the filter: "image" selects entries 3 and 4, and "relocation" takes out 3.
  const auto filtered = run_check({"--list", "--skip", "relocation", "image"});
  EXPECT_EQ(filtered.status, 0);
  EXPECT_EQ(filtered.out, kCases[4] + ": test\n\n1 test, 0 benchmarks\n");

  // With no names to list, the count comes first, without a blank line before it.
  const auto none = run_check({"--list", "--ignored"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "0 tests, 0 benchmarks\n");
}

TEST(CliBlackBox, HelpIsPrintedWhateverElseIsWrong) {
  // The last two rows carry values that are refused when given without -h. An unknown option is
  // different: "--bogus --help" is refused, as the table in the next test shows.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h", "--test-threads", "0"}, {"--format", "json", "-h", "--color=blue"}}) {
    const auto result = run_check(args);
    EXPECT_EQ(result.status, 0);
    // The expected text comes from the same function the harness provides, so this checks that the
    // help is printed whole and not how it is worded.
    EXPECT_EQ(result.out, check_harness::help_text(kElfCheck));
    EXPECT_EQ(result.err, "");
  }
}

struct RefusedCase {
  std::vector<std::string> args;
  Settings settings;
  // Without the "error: " in front and the line end, which the comparison adds.
  std::string message;
};

TEST(CliBlackBox, RefusalsEndWithStatus101AndOneErrorLine) {
  // `-Z foo` needs the gate open to reach its own message. With the gate closed, the use of -Z is
  // itself what gets refused, as in the row before it.
  const Settings unlock{{"VORN_CHECK_UNSTABLE", "1"}};
  const std::vector<RefusedCase> cases{
      {{"--format", "json"},
       {},
       "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
      {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the nightly compiler"},
      {{"-Z", "foo"}, unlock, "Unrecognized option to `Z`"},
      {{"--shuffle"},
       {},
       "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
      {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads=x"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--ignored", "--include-ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--color=blue"}, {}, "argument for --color must be auto, always, or never (was blue)"},
      {{"--format", "xml"}, {}, "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--bogus", "--help"}, {}, "Unrecognized option: 'bogus'"},
      {{"--skip"}, {}, "Argument to option 'skip' missing"},
      {{"--list", "--list"}, {}, "Option 'list' given more than once"},
      {{"--exact=yes"}, {}, "Option 'exact' does not take an argument"},
  };
  for (const RefusedCase& c : cases) {
    const auto result = run_check(c.args, c.settings);
    EXPECT_EQ(result.status, 101) << c.message;
    // A refusal comes before the report begins, so not even the "running" line may appear.
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "error: " + c.message + "\n");
  }
}

TEST(CliBlackBox, BadSettingsAbortWithTheirMessage) {
  const std::vector<std::pair<Settings, std::string>> cases{
      {{{"VORN_CHECK_SHUFFLE_SEED", "soon"}}, "VORN_CHECK_SHUFFLE_SEED is `soon`, should be a number."},
      {{{"VORN_CHECK_TIME_UNIT", "5"}},
       "Duration variable VORN_CHECK_TIME_UNIT expected to have 2 numbers separated by comma, but got 5"},
      {{{"VORN_CHECK_TIME_DOCTEST", "9,1"}},
       "Test execution warn time should be less or equal to the critical time"},
  };
  // Each pair is copied, because `cases` is const and the loop adds a setting to its own copy.
  for (auto [settings, message] : cases) {
    // --report-time goes through the same gate, and without this the run would be refused before
    // the bad setting is read.
    settings["VORN_CHECK_UNSTABLE"] = "1";
    const auto result = run_check({"-Zunstable-options", "--report-time"}, settings);
    EXPECT_EQ(result.status, 101) << message;
    EXPECT_EQ(result.out, "") << message;
    // The message must stand on a line of its own, but other lines may surround it, unlike the
    // refusals above, whose output is compared whole.
    EXPECT_NE(result.err.find("\n" + message + "\n"), std::string::npos) << result.err;
  }
}

TEST(CliBlackBox, ExperimentalOptionsRunWithTheGate) {
  // Only one case is selected, so shuffling cannot change the order. The seed shows in the header
  // line, and the other four cases count as filtered out.
  const auto result = run_check({"-Zunstable-options", "--shuffle-seed", "3", "--test-threads", "1",
                                 "--exact", "tests::applies_ostrel_fields"},
                                {{"VORN_CHECK_UNSTABLE", ""}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(
      test_support::mask_duration(result.out),
      "\nrunning 1 test (shuffle seed: 3)\ntest tests::applies_ostrel_fields ... ok\n\n"
      "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out; finished in {d}\n\n");
}

}  // namespace
