// The Catch2 front end run as its users run it: the runs of generators and
// sections, the listings and test specs that CMake's catch_discover_tests and
// scripts rely on, the texts of failures, and the reports.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

// Both paths are macros set by the build. The suite program is run for cases that pass or fail
// within their tags; the failing program for cases that must fail, and for the -x, section and
// benchmark options.
const std::string kSuite = CATCH2_SUITE_PATH;
const std::string kFailing = CATCH2_FAILING_PATH;

// The arguments are taken by value, so putting the program in front of them changes only this copy
// and callers can pass a braced list.
ProcessResult run(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  return test_support::run_process(args, test_support::hermetic_options());
}

// What one case printed in its runs, from its "---- {name} stdout ----" block.
std::vector<std::string> case_output(const std::string& report, const std::string& name) {
  // The whole header is searched for, dashes and line break included, so a name that also stands
  // in the "test ... FAILED" line or in the list of failures does not match there.
  const std::string header = "---- " + name + " stdout ----\n";
  const std::size_t start = report.find(header);
  // A missing block gives one line holding the whole report. It equals no expected list, so the
  // caller's comparison fails and shows what was printed instead.
  if (start == std::string::npos)
    return {"(no output block in: " + report + ")"};
  const std::size_t from = start + header.size();
  // The block ends at the first blank line, so a case read this way must not print one itself. If
  // there is none, end is npos, the length wraps to a huge number and substr stops at the end of
  // the report.
  const std::size_t end = report.find("\n\n", from);
  return test_support::lines_of(report.substr(from, end - from));
}

// A name as a test spec: commas and brackets escaped, as catch_discover_tests writes them.
std::string spec_of(const std::string& name) {
  // In the replacement $& is the matched character and the backslash before it is literal: "a
  // section, then" becomes "a section\, then". Left bare, the comma would split the name into two
  // specs and a bracket would open a tag. A star is not escaped and would still act as a wildcard.
  return std::regex_replace(name, std::regex(R"([,\[\]])"), R"(\$&)");
}

// One case of the suite program and the lines it must print, in order.
struct Trace {
  std::string name;
  std::vector<std::string> runs;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, a
// failure would show the bytes of the struct instead of the case's name.
void PrintTo(const Trace& trace, std::ostream* out) {
  *out << trace.name;
}

class GeneratorTraces : public testing::TestWithParam<Trace> {};

// Each case prints one line per run (and per section entered); the lines are
// the runs the framework's documentation gives for generators and sections
// together: a generator multiplies the runs of everything after it in its
// scope, and sections after a generator run for each of its values.
TEST_P(GeneratorTraces, RunAsTheFrameworkDescribes) {
  const Trace& trace = GetParam();
  // The cases pass, and the output of a passing case is in the report only with --show-output.
  const ProcessResult result = run(kSuite, {"--show-output", spec_of(trace.name)});
  // The status is asserted first, so a run that broke shows both its streams and not a puzzling
  // difference of lines.
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(case_output(result.out, trace.name), trace.runs);
}

// The order of the lines matters as much as their number. With two generators the first holds its
// value while the second goes through all of its own: 1 3, 1 4, then 2 3, 2 4. Three values over
// two give six runs, as in the adapters' trace.
INSTANTIATE_TEST_SUITE_P(
    Structures, GeneratorTraces,
    testing::Values(
        Trace{"trace: a generator before two sections", {"1 x", "1 y", "2 x", "2 y"}},
        Trace{"trace: two generators", {"1 3", "1 4", "2 3", "2 4"}},
        Trace{"trace: a generator inside a section, then a sibling", {"a 1", "a 2", "a 3", "b"}},
        // The section before the generator runs once; the first run meets the
        // generator with its first value but enters no section after it.
        Trace{"trace: a section, then a generator and a section",
              {"a", "after the generator 1", "after the generator 1", "b 1", "after the generator 2", "b 2"}},
        Trace{"trace: nested sections under a generator",
              {"p outer inner 1", "p outer inner 2", "q outer inner 1", "q outer inner 2"}},
        Trace{"trace: a generator in a nested section", {"first 0", "first 1", "first 2", "second", "last"}},
        Trace{"trace: adapters over a range", {"3 10", "3 20", "6 10", "6 20", "9 10", "9 20"}},
        Trace{"trace: chunks and a table", {"2:1 1 one", "2:1 2 two", "2:3 1 one", "2:3 2 two"}}));

TEST(GeneratorRuns, AFailedRequireEndsOneValuesRunOnly) {
  const std::string name = "trace: a failed REQUIRE ends one value's run only";
  // The name holds no comma or bracket, so it can be passed as a spec without spec_of.
  const ProcessResult result = run(kSuite, {"--show-output", name});
  ASSERT_EQ(result.status, 0) << result.out;  // [!mayfail]
  const std::vector<std::string> output = case_output(result.out, name);
  // Value 2 has no "after 2", because the failed REQUIRE leaves the body at once. Value 3 still
  // prints both its lines, which shows that the generator went on after the failure.
  const std::vector<std::string> expected = {
      "value 1",
      "after 1",
      "value 2",
      "REQUIRE( value != 2 )",
      "with expansion:",
      "  2 != 2",
      "(a failure that this case's [!mayfail] or [!shouldfail] tag allows)",
      "value 3",
      "after 3"};
  EXPECT_EQ(output, expected);
}

// With no specs this lists what a plain run would select. The names come back in the order
// printed.
std::vector<std::string> selected_names(std::vector<std::string> specs) {
  specs.insert(specs.begin(), "--list-test-names-only");
  const ProcessResult result = run(kSuite, specs);
  std::vector<std::string> names = test_support::lines_of(result.out);
  // A POSIX exit status keeps only eight bits, so this equality can hold only up to 255 names. It
  // is an EXPECT, so the names are still returned and compared by the caller.
  EXPECT_EQ(result.status, static_cast<int>(names.size())) << "the status is the number listed";
  return names;
}

TEST(TestSpecs, SelectAsTheFrameworksCommandLineDoes) {
  struct Case {
    std::vector<std::string> specs;
    // The names must come in the listing's order, not the spec's: "[bdd],[punctuation]" gives the
    // punctuation case first.
    std::vector<std::string> names;
  };
  // Tags side by side must all be present, a comma joins alternatives, and ~ or exclude: takes
  // matches away, even as an argument of its own. Names match without regard to case, with a star
  // at either end. Any spec that matches a hidden case selects it, so "[names]" lists "hidden by
  // [.]" until ~[.] removes it. "[.slow]" counts as both [.] and [slow]. Empty arguments change
  // nothing.
  const std::vector<Case> cases = {
      {{"a case without tags"}, {"a case without tags"}},
      {{"A CASE WITHOUT TAGS"}, {"a case without tags"}},
      {{"a name with spaces\\, commas and \\[brackets\\]"}, {"a name with spaces, commas and [brackets]"}},
      {{"a template case per type*"},
       {"a template case per type - int", "a template case per type - double",
        "a template case per type - std::map<int, std::string>"}},
      {{"*per listed type - 1"}, {"a template case per listed type - 1"}},
      {{"[names]"},
       {"a name with spaces, commas and [brackets]", "Names are matched without regard to case",
        "hidden by [.]"}},
      {{"[names]~[.]"},
       {"a name with spaces, commas and [brackets]", "Names are matched without regard to case"}},
      {{"[.]"}, {"hidden by [.]", "hidden by [.slow]"}},
      {{"[slow]"}, {"hidden by [.slow]"}},
      {{"[template][fixture]"},
       {"a template fixture per type - int", "a template fixture per type - std::string"}},
      {{"[bdd],[punctuation]"},
       {"a name with spaces, commas and [brackets]", "Scenario: a scenario of given, when and then"}},
      {{"[fixture]", "~*template*"}, {"a fixture's members are the body's"}},
      {{"exclude:*template*", "[fixture]"}, {"a fixture's members are the body's"}},
      {{"", "[bdd]", ""}, {"Scenario: a scenario of given, when and then"}},
  };
  for (const Case& c : cases) {
    // Every row goes through the same EXPECT_EQ, so the trace is what tells which spec failed.
    SCOPED_TRACE(testing::PrintToString(c.specs));
    EXPECT_EQ(selected_names(c.specs), c.names);
  }
  // Without a spec every case but the hidden ones; the count is the status.
  const std::vector<std::string> all = selected_names({});
  // A case added to the suite program or removed from it changes this number, unless it is hidden.
  // The run with --exclusive below counts the same cases as 30 passed and 1 ignored.
  EXPECT_EQ(all.size(), 31u);
  EXPECT_EQ(std::count(all.begin(), all.end(), "hidden by [.]"), 0);
}

TEST(Listings, HaveTheShapesToolsRead) {
  ProcessResult result = run(kSuite, {"--list-tests", "[fixture]"});
  // The text is compared whole, since tools parse it by its layout: names are indented by two
  // spaces, tags by six, and a blank line follows the count.
  EXPECT_EQ(result.out,
            "Matching test cases:\n"
            "  a fixture's members are the body's\n"
            "      [fixture]\n"
            "  a template fixture per type - int\n"
            "      [fixture][template]\n"
            "  a template fixture per type - std::string\n"
            "      [fixture][template]\n"
            "3 matching test cases\n\n");
  EXPECT_EQ(result.status, 3);

  // The tags counted are all those of the selected cases, so [template] is listed though the spec
  // does not name it. The status is the number of tags, 3, and not of cases, which are 4: one with
  // [bdd] and three with [fixture].
  result = run(kSuite, {"--list-tags", "[bdd],[fixture]"});
  EXPECT_EQ(result.out,
            "Tags for matching test cases:\n"
            "   1  [bdd]\n"
            "   3  [fixture]\n"
            "   2  [template]\n"
            "3 tags\n\n");
  EXPECT_EQ(result.status, 3);

  // The escaped brackets make this a name and not a tag. A hidden case is listed with both [!hide]
  // and [.], and a single match takes the singular "test case".
  result = run(kSuite, {"--list-tests", "hidden by \\[.\\]"});
  EXPECT_EQ(result.out,
            "Matching test cases:\n  hidden by [.]\n      [!hide][.][names]\n1 matching test case\n\n");

  // In lexical order "double" comes before "int"; without the option the same template cases are
  // listed with int first.
  result = run(kSuite, {"--order", "lex", "--list-test-names-only", "[template]~[fixture]"});
  EXPECT_EQ(
      test_support::lines_of(result.out),
      (std::vector<std::string>{"a template case per listed type - 0", "a template case per listed type - 1",
                                "a template case per type - double", "a template case per type - int",
                                "a template case per type - std::map<int, std::string>"}));

  // CMake's discovery looks for the reporter it is given in this list.
  result = run(kSuite, {"--list-reporters"});
  // The colon is part of the search, so a reporter's name inside some description does not pass
  // for its entry.
  for (const char* reporter : {"console:", "compact:", "junit:", "xml:"})
    EXPECT_NE(result.out.find(reporter), std::string::npos) << reporter;
  EXPECT_NE(result.status, 0);
}

TEST(CommandLine, RefusesWhatItCannotRun) {
  ProcessResult result = run(kSuite, {"no such case"});
  // A spec that matches nothing is an error with a status of its own. The message goes to standard
  // error and standard output stays empty, so a script reading a listing never takes the message
  // for a name.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "No test cases matched 'no such case'\n");
  EXPECT_EQ(result.out, "");

  result = run(kSuite, {"--no-such-option"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("Unrecognised token: --no-such-option"), std::string::npos) << result.err;

  result = run(kSuite, {"-r", "teamcity"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("unrecognised reporter, 'teamcity'"), std::string::npos) << result.err;

  result = run(kSuite, {"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("--list-test-names-only"), std::string::npos);
}

// The whole report of a failing case, its path and duration masked.
std::string failing_report(std::vector<std::string> args) {
  // One thread keeps the cases and their failures in a fixed order, which the comparisons of whole
  // reports need.
  args.insert(args.begin(), "--test-threads=1");
  const ProcessResult result = run(kFailing, args);
  // 101 is the status of a run with failed cases. Every caller gets this check, so their own tests
  // look only at the text.
  EXPECT_EQ(result.status, 101) << result.out << result.err;
  // The duration becomes {d}. The path pattern stops at a space or a quote, so it takes the
  // directories before failing_cases.cpp and leaves the words "failed at" and the position after
  // the name.
  return std::regex_replace(test_support::mask_duration(result.out),
                            std::regex(R"([^ ']*failing_cases\.cpp)"), "failing_cases.cpp");
}

TEST(FailureTexts, ShowTheExpressionAndItsValues) {
  // The positions such as 25:3 are rows and columns in failing_cases.cpp, so adding or removing a
  // row above these checks there changes the expected text. CHECK lets the case go on, which is
  // why the REQUIRE_FALSE after it is reported too, its expansion wrapped in !( ).
  EXPECT_EQ(
      failing_report({"comparison"}),
      "\nrunning 1 test\ntest comparison ... FAILED\n\nfailures:\n\n---- comparison stdout ----\n"
      "thread 'comparison' failed at failing_cases.cpp:25:3:\n"
      "CHECK( left == right )\nwith expansion:\n  1 == 2\n"
      "thread 'comparison' failed at failing_cases.cpp:26:3:\n"
      "REQUIRE_FALSE( left == 1 )\nwith expansion:\n  !(1 == 1)\n\n\n"
      "failures:\n    comparison\n\n"
      "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}\n\n");

  // Only a comparison of the whole text can show what is absent: the message taken by the check
  // that held appears nowhere, and the failure of value == 3 carries none.
  EXPECT_EQ(
      failing_report({"unscoped messages"}),
      "\nrunning 1 test\ntest unscoped messages ... FAILED\n\nfailures:\n\n---- unscoped messages stdout "
      "----\n"
      "thread 'unscoped messages' failed at failing_cases.cpp:145:3:\n"
      "CHECK( value == 2 )\nwith expansion:\n  1 == 2\n  taken by a check that fails\n"
      "thread 'unscoped messages' failed at failing_cases.cpp:146:3:\n"
      "CHECK( value == 3 )\nwith expansion:\n  1 == 3\n\n\n"
      "failures:\n    unscoped messages\n\n"
      "test result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in {d}\n\n");

  // The messages in scope follow the expansion, INFO before CAPTURE as in the case. Strings and
  // characters are quoted, and a float has an f that a double lacks.
  const std::string values = failing_report({"values and messages"});
  for (const char* expansion :
       {"  \"vorn\" == \"elf\"\n  the name is vorn\n  values.size() := 2\n",
        "CHECK( values == std::vector<int>{2, 1} )\nwith expansion:\n  { 1, 2 } == { 2, 1 }\n",
        "  2.5 == Approx( 2.0 )\n", "  1.5f == 2.0f\n", "  'a' == 'b'\n"})
    EXPECT_NE(values.find(expansion), std::string::npos) << expansion << "\nin\n" << values;

  // One text for each way to fail: nothing thrown, another type thrown, the wrong message, and an
  // exception inside a plain comparison. The third shows the matcher's description in place of an
  // expansion.
  const std::string exceptions = failing_report({"exceptions"});
  for (const char* text :
       {"CHECK_THROWS( parse(\"1\") )\nbecause no exception was thrown where one was expected\n",
        "CHECK_THROWS_AS( parse(\"\"), std::out_of_range )\ndue to unexpected exception with "
        "message:\n  empty text\n",
        "  \"empty text\" equals: \"full text\"\n",
        "CHECK( parse(\"\") == 1 )\ndue to unexpected exception with message:\n  empty text\n"})
    EXPECT_NE(exceptions.find(text), std::string::npos) << text << "\nin\n" << exceptions;

  // A combined matcher is described whole, in parentheses, though only its second half fails here.
  const std::string matchers = failing_report({"matchers"});
  EXPECT_NE(matchers.find("  \"hello\" ( starts with: \"he\" and ends with: \"x\" )\n"), std::string::npos)
      << matchers;
  // The description reads the same whether or not the matcher holds; here the distance is 1.0,
  // more than the 0.5 allowed.
  EXPECT_NE(matchers.find("  1.0 is within 0.5 of 2.0\n"), std::string::npos) << matchers;
}

TEST(FailureTexts, NameTheSectionOrGeneratedValueOfTheRun) {
  EXPECT_NE(failing_report({"a failure in one section"}).find("  1 == 0\n  section: fails\n"),
            std::string::npos);
  // This case has no SECTION. The generated value is named in a section's place, which tells the
  // failing run from those of 1 and 3.
  EXPECT_NE(failing_report({"a generator's value fails"}).find("  2 != 2\n  section: value 2\n"),
            std::string::npos);
}

TEST(CaseMarks, AShouldFailCaseThatHoldsFailsAndAnEscapedExceptionIsNamed) {
  // The name itself starts with a bracket, so it is escaped to be matched as a name and not as a
  // tag.
  EXPECT_NE(failing_report({"\\[!shouldfail\\] that holds"})
                .find("the case is marked [!shouldfail], and every check in it held\n"),
            std::string::npos);
  EXPECT_NE(failing_report({"an exception escapes"})
                .find("failed with an uncaught exception of type std::invalid_argument:\nempty text\n"),
            std::string::npos);
}

TEST(CommandLine, NoThrowSkipsTheChecksThatExpectAnException) {
  const std::string report = failing_report({"-e", "exceptions"});
  // The prefix also covers CHECK_THROWS_AS and CHECK_THROWS_WITH. The case still fails, as
  // failing_report requires, through checks that expect no exception.
  EXPECT_EQ(report.find("CHECK_THROWS"), std::string::npos) << report;
  EXPECT_NE(report.find("CHECK_NOTHROW( parse(\"\") )"), std::string::npos) << report;
}

TEST(Reporters, JUnitGoesToTheOutputFileOrAloneToStandardOutput) {
  const test_support::TempDir dir;
  const std::string path = (dir.path() / "report.xml").string();
  // The failing program is used so that the document has a failure element to look for.
  ProcessResult result = run(kFailing, {"-r", "junit", "-o", path, "comparison"});
  EXPECT_EQ(result.status, 101);
  const std::string document = test_support::read_file(path);
  EXPECT_EQ(test_support::xml_problems(document), "");
  EXPECT_NE(document.find("name=\"comparison\""), std::string::npos) << document;
  EXPECT_NE(document.find("<failure"), std::string::npos) << document;

  result = run(kSuite, {"-r", "junit", "[bdd]"});
  EXPECT_EQ(result.status, 0);
  // rfind from position 0 can match only at the very start, so anything printed ahead of the XML
  // declaration fails here.
  EXPECT_EQ(result.out.rfind("<?xml", 0), 0u) << result.out;
  EXPECT_EQ(test_support::xml_problems(result.out), "");

  // Without -r the ordinary text report goes to the file, and standard output stays empty for it
  // as well.
  result = run(kSuite, {"-o", path, "[bdd]"});
  EXPECT_EQ(result.out, "");
  EXPECT_NE(test_support::read_file(path).find("test result: ok. 1 passed"), std::string::npos);
}

}  // namespace

namespace {

TEST(Reporters, XmlHoldsEachCaseWithItsFailuresAndResult) {
  // Each of the two cases fails two checks: comparison by CHECK and REQUIRE_FALSE, the other by
  // FAIL_CHECK and FAIL. Hence 4 failures in the checks' totals and 2 in the cases'.
  ProcessResult result = run(kFailing, {"-r", "xml", "comparison,explicit failures"});
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(test_support::xml_problems(result.out), "");
  EXPECT_NE(result.out.find("<TestCase name=\"comparison\" tags=\"\""), std::string::npos) << result.out;
  EXPECT_NE(
      result.out.find("line=\"25\">\nCHECK( left == right )\nwith expansion:\n  1 == 2\n      </Failure>"),
      std::string::npos)
      << result.out;
  // The checks' totals count checks, the cases' totals count cases.
  EXPECT_NE(result.out.find("<OverallResults successes=\"0\" failures=\"4\""), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("<OverallResultsCases successes=\"0\" failures=\"2\""), std::string::npos)
      << result.out;

  // Failures that [!mayfail] and [!shouldfail] allow count as expected, the cases too.
  result = run(kSuite, {"-r", "xml", "a failure that*"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("<OverallResults successes=\"0\" failures=\"0\" expectedFailures=\"3\""),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("<OverallResultsCases successes=\"0\" failures=\"0\" expectedFailures=\"2\""),
            std::string::npos)
      << result.out;

  result = run(kSuite, {"-r", "xml", "[bdd],SKIP*"});
  EXPECT_EQ(result.status, 0);
  // A skipped case leaves the run a success and is counted apart, neither among the successes nor
  // among the failures.
  EXPECT_NE(result.out.find("<OverallResult success=\"true\" skips=\"1\""), std::string::npos) << result.out;
  EXPECT_NE(
      result.out.find("<OverallResults successes=\"3\" failures=\"0\" expectedFailures=\"0\" skips=\"1\"/>"),
      std::string::npos)
      << result.out;  // a check in each of the scenario's three runs
  EXPECT_NE(result.out.find(
                "<OverallResultsCases successes=\"1\" failures=\"0\" expectedFailures=\"0\" skips=\"1\"/>"),
            std::string::npos)
      << result.out;
}

// -x N: the N-th failed check ends its case, and no case starts after it;
// cases started before run to their end. One thread, so the order is fixed.
TEST(CommandLine, AbortAfterStopsAtTheNthFailedCheck) {
  // The case has three failing checks, but the second reaches the limit, so 3 == 4 is never
  // evaluated. The other case is still listed, as ignored and with the reason, and so enters the
  // totals.
  EXPECT_EQ(
      failing_report({"-x", "2", "[abort]"}),
      "\nrunning 2 tests\ntest three failed checks ... FAILED\n"
      "test one failed check ... ignored, not run: the run stopped after 2 failed checks (-x)\n\n"
      "failures:\n\n---- three failed checks stdout ----\n"
      "thread 'three failed checks' failed at failing_cases.cpp:84:3:\nCHECK( 1 == 2 )\nwith expansion:\n"
      "  1 == 2\n"
      "thread 'three failed checks' failed at failing_cases.cpp:85:3:\nCHECK( 2 == 3 )\nwith expansion:\n"
      "  2 == 3\n\n\n"
      "failures:\n    three failed checks\n\n"
      "test result: FAILED. 0 passed; 1 failed; 1 ignored; 0 measured; 0 filtered out; finished in {d}\n\n");

  struct Case {
    std::vector<std::string> options;
    // Counted over the whole report, both cases together.
    std::size_t failed_checks;
    // Whether the first case got past its last check to its printf; one_ends asks the same of the
    // second case.
    bool three_ends;
    bool one_runs;
    bool one_ends;
  };
  // The first case has three failing checks and the second has one, 4 in all. With -x 3 the third
  // ends the first case before its printf. With 4 the first case ends normally and the second
  // starts but is cut off at its only check. A limit of 5 is never reached, so it acts like no
  // limit, and -a acts like -x 1.
  const std::vector<Case> cases = {
      {{"-a"}, 1, false, false, false},      {{"-x", "1"}, 1, false, false, false},
      {{"-x", "3"}, 3, false, false, false}, {{"--abortx", "4"}, 4, true, true, false},
      {{"-x", "5"}, 4, true, true, true},    {{}, 4, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--show-output", "[abort]"});
    const std::string report = failing_report(args);
    std::size_t failed = 0;
    // Each failure prints one "thread '...' failed at" line. The quote in the search ties it to
    // that line, and at + 1 moves past the match just counted.
    for (std::size_t at = report.find("' failed at "); at != std::string::npos;
         at = report.find("' failed at ", at + 1))
      ++failed;
    EXPECT_EQ(failed, c.failed_checks) << report;
    EXPECT_EQ(report.find("three failed checks: the end") != std::string::npos, c.three_ends) << report;
    EXPECT_EQ(report.find("test one failed check ... FAILED") != std::string::npos, c.one_runs) << report;
    EXPECT_EQ(report.find("one failed check: the end") != std::string::npos, c.one_ends) << report;
  }

  // A limit of 0 is refused as a bad argument, not read as no limit.
  const ProcessResult result = run(kFailing, {"-x", "0"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("expected a number greater than 0 after -x"), std::string::npos) << result.err;
}

// -c NAME, repeated for the sections inside: only that path of sections runs,
// and every section inside its last. The code outside sections runs as always.
TEST(CommandLine, SectionFilterRunsOnlyTheNamedPath) {
  struct Case {
    std::vector<std::string> path;
    std::vector<std::string> runs;
  };
  // Names are matched level by level from the outside: "sb" alone runs the outer sb and not those
  // inside sa and sd. A name that is not found enters nothing at its level, yet the case still
  // runs once and prints the path it reached, "case/sa" or only "case".
  const std::vector<Case> cases = {
      {{}, {"case/sa/sb", "case/sa/sc", "case/sd/se", "case/sd/sb", "case/sb"}},
      {{"sa"}, {"case/sa/sb", "case/sa/sc"}},
      {{"sa", "sb"}, {"case/sa/sb"}},
      {{"sd", "sb"}, {"case/sd/sb"}},
      {{"sb"}, {"case/sb"}},
      {{"sa", "no such section"}, {"case/sa"}},
      {{"no such section"}, {"case"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    std::vector<std::string> args = {"--test-threads=1", "--show-output", "a tree of sections"};
    // Each level needs its own --section before the name, in order from the outermost.
    for (const std::string& name : c.path)
      args.insert(args.end(), {"--section", name});
    const ProcessResult result = run(kFailing, args);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(case_output(result.out, "a tree of sections"), c.runs);
  }
}

// BENCHMARK runs once in a run of checks, is left out by --skip-benchmarks,
// and is measured when benchmarks are asked for, its figures in the report.
TEST(Benchmarks, RunOnceMeasuredOrNotAtAll) {
  const auto benchmark_run = [](std::vector<std::string> options) {
    // The fixed arguments go after the options under test, and the program is put in front of them
    // all, as run_process takes the program first.
    options.insert(options.end(), {"--show-output", "benchmarks"});
    options.insert(options.begin(), kFailing);
    const ProcessResult result = test_support::run_process(options, test_support::hermetic_options());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return case_output(result.out, "benchmarks");
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(benchmark_run({}), (Lines{"plain ran once, advanced ran once"}));
  EXPECT_EQ(benchmark_run({"--skip-benchmarks"}), (Lines{"plain ran never, advanced ran never"}));

  const std::string duration = R"([0-9.e+-]+ (ns|us|ms|s))";  // 4.8e-05 ns too
  const std::string interval = " \\(low " + duration + ", high " + duration + "\\)";
  // The 5 must agree with the sample count passed in both measured runs below.
  const std::vector<std::string> shape = {"benchmark: plain", R"(  5 samples of [0-9]+ iterations?)",
                                          "  mean " + duration + interval,
                                          "  std dev " + duration + interval};
  const auto matches = [&](const Lines& output, const std::vector<std::string>& patterns) {
    // The sizes must agree before output is indexed by the patterns' positions. A failed ASSERT
    // returns from this lambda only, which is why it must return void.
    ASSERT_EQ(output.size(), patterns.size()) << testing::PrintToString(output);
    for (std::size_t line = 0; line < patterns.size(); ++line)
      EXPECT_TRUE(std::regex_match(output[line], std::regex(patterns[line]))) << output[line];
  };
  // Nine lines in all: four for plain, the same four for advanced, and the case's own printf. Only
  // the first pattern of each four holds the name, so the replacement leaves the others as they
  // are.
  std::vector<std::string> measured = shape;
  for (std::string line : shape)
    measured.push_back(std::regex_replace(line, std::regex("plain"), "advanced"));
  measured.emplace_back("plain ran many times, advanced ran many times");
  // Giving the benchmark figures is enough to have the benchmarks measured; --bench is not among
  // these options.
  matches(benchmark_run(
              {"--benchmark-samples", "5", "--benchmark-resamples", "1000", "--benchmark-warmup-time", "1"}),
          measured);

  // Without the analysis the mean and deviation have no low and high bounds. This run also covers
  // --bench and the form of the options with an equals sign.
  const Lines plain = benchmark_run(
      {"--bench", "--benchmark-samples=5", "--benchmark-no-analysis", "--benchmark-warmup-time=0"});
  // Guards begin() + 4 below, which would run past the end of a shorter output.
  ASSERT_GE(plain.size(), 4u);
  matches(Lines(plain.begin(), plain.begin() + 4),
          {shape[0], shape[1], "  mean " + duration, "  std dev " + duration});
}

// Cases named by --exclusive (or VORN_CATCH2_EXCLUSIVE) run with no other
// beside them; the run is otherwise the same.
TEST(CommandLine, ExclusiveCasesStillRunAndPass) {
  // Two threads are asked for because with one no case could run beside another anyway.
  const ProcessResult result = run(kSuite, {"--exclusive", "[fixture]", "--test-threads", "2"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // The option narrows nothing: 30 and 1 make the 31 cases that a listing without specs gives.
  EXPECT_NE(result.out.find("test result: ok. 30 passed; 0 failed; 1 ignored"), std::string::npos)
      << result.out;
}

}  // namespace
