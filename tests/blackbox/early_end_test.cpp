// Cases that end in ways a run must still report, as a user meets them: a
// case (or its thread) that calls exit or quick_exit, a case that ends its
// thread, a thread_local destructor that prints after its case, a fixture
// that throws, checks of character arrays without a terminator; and report
// files in folders that do not exist yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "executables.hpp"
#include "json_records.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

// The fixture holds 19 cases, which the expected summaries rely on: 3 run and 16 filtered out, or
// 2 and 17. Adding or removing a case there changes each `filtered out` count spelled out below.
const std::string kEarlyEndFixture = EARLY_END_FIXTURE_PATH;

ProcessResult run(const std::string& program, std::vector<std::string> args,
                  std::map<std::string, std::optional<std::string>> env = {}) {
  // emplace keeps an entry that is already there, so a test can pass its own value for this
  // variable.
  env.emplace("VORN_CHECK_UNSTABLE", "1");
  args.insert(args.begin(), program);
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

// Runs the named cases of the early-end fixture and no others. Options come first, then --exact,
// then the names: `ends::passes` with `--test-threads 1` becomes `--test-threads 1 --exact
// ends::passes`.
ProcessResult run_cases(std::vector<std::string> names, std::vector<std::string> options = {},
                        std::map<std::string, std::optional<std::string>> env = {}) {
  std::vector<std::string> args = std::move(options);
  args.emplace_back("--exact");
  args.insert(args.end(), names.begin(), names.end());
  return run(kEarlyEndFixture, std::move(args), std::move(env));
}

// Positions of checks and addresses of objects differ by build and by run.
std::string mask_variable_parts(const std::string& text) {
  // The pattern cannot cross a line feed, so one match never swallows a neighbouring line: `failed
  // at a.cpp:12:5:` becomes `failed at {pos}:`. An address needs five hex digits or more to be
  // masked, so a short one such as 0x10 stays readable in a failed comparison.
  static const std::regex position("failed at [^\n]*:[0-9]+:[0-9]+:");
  static const std::regex address("0x[0-9a-f]{5,}");
  return std::regex_replace(
      std::regex_replace(test_support::mask_duration(text), position, "failed at {pos}:"), address,
      "{address}");
}

// The names are passed with fails_first in front, yet the report lists calls_exit_zero first: the
// order on the command line does not decide the order of the run. With one thread, the two cases
// after calls_exit_zero run only if its exit(0) did not end the process.
TEST(EarlyEnd, ExitFailsTheCaseAndTheRunGoesOnToItsReport) {
  const ProcessResult result =
      run_cases({"ends::fails_first", "ends::calls_exit_zero", "ends::passes"}, {"--test-threads", "1"});
  // The case asked for status 0; the run must still end with the harness's own 101, or a caller
  // would take it for a pass.
  EXPECT_EQ(result.status, 101) << result.err;
  // Two cases fail but one output section is expected: fails_first has none, and appears only in
  // the list of names and in the count.
  EXPECT_EQ(
      mask_variable_parts(result.out),
      "\n"
      "running 3 tests\n"
      "test ends::calls_exit_zero ... FAILED\n"
      "test ends::fails_first ... FAILED\n"
      "test ends::passes ... ok\n"
      "\n"
      "failures:\n"
      "\n"
      "---- ends::calls_exit_zero stdout ----\n"
      "printed before exit(0)\n"
      "thread 'ends::calls_exit_zero' failed: the case called exit(0)\n"
      "\n"
      "\n"
      "failures:\n"
      "    ends::calls_exit_zero\n"
      "    ends::fails_first\n"
      "\n"
      "test result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; 16 filtered out; finished in {d}\n"
      "\n");
}

TEST(EarlyEnd, EveryWayOfAskingToExitNamesTheCallAndItsStatus) {
  struct Row {
    const char* name;
    const char* printed;
    const char* reason;
  };
  const Row rows[] = {
      {"ends::calls_exit_three", "printed before exit(3)\n", "the case called exit(3)"},
      {"ends::calls_quick_exit", "printed before quick_exit(0)\n", "the case called quick_exit(0)"},
      {"ends::thread_calls_exit", "printed by the thread before exit(0)\n", "the case called exit(0)"},
  };
  // One thread and four are both tried, with a passing case alongside that must still be counted.
  // For thread_calls_exit the message has to carry the case's name although another thread made
  // the call.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* threads : {"1", "4"}) {
      const ProcessResult result = run_cases({row.name, "ends::passes"}, {"--test-threads", threads});
      EXPECT_EQ(result.status, 101) << result.err;
      EXPECT_NE(result.out.find("test " + std::string(row.name) + " ... FAILED\n"), std::string::npos);
      // Printed text and reason are searched for as one piece, so the output from before the call
      // must be kept and must stand directly ahead of the reason.
      EXPECT_NE(result.out.find(std::string(row.printed) + "thread '" + row.name + "' failed: " + row.reason +
                                "\n"),
                std::string::npos)
          << result.out;
      // The text stops before the filtered count and the duration, so neither matters here.
      EXPECT_NE(result.out.find("test result: FAILED. 1 passed; 1 failed;"), std::string::npos) << result.out;
    }
  }
}

TEST(EarlyEnd, ExitIsReportedInEveryFormat) {
  const test_support::TempDir dir;
  const std::filesystem::path xml = dir.path() / "run.xml";
  const std::filesystem::path log = dir.path() / "run.log";
  // A single run feeds three reports: JSON on standard output, XML in the file named by the
  // variable, and the log file. JUnit on standard output needs a run of its own further down.
  const ProcessResult json = run_cases(
      {"ends::calls_exit_three"}, {"-Z", "unstable-options", "--format", "json", "--logfile", log.string()},
      {{"XML_OUTPUT_FILE", xml.string()}});
  EXPECT_EQ(json.status, 101) << json.err;
  const std::vector<nlohmann::json> records = test_support::parse_records(json.out);
  // An ASSERT, since records 2 and 3 are indexed below and a shorter list would be read out of
  // range.
  ASSERT_EQ(records.size(), 4u) << json.out;
  // Both sides are compared as parsed JSON, so key order and spacing do not count. Inside the raw
  // string `\n` is JSON's escape for a line feed.
  EXPECT_EQ(records[2],
            nlohmann::json::parse(R"({ "type": "test", "name": "ends::calls_exit_three", "event": "failed",
              "stdout": "printed before exit(3)\nthread 'ends::calls_exit_three' failed: the case called exit(3)\n" })"));
  EXPECT_EQ(records[3]["event"], "failed");
  EXPECT_EQ(records[3]["failed"], 1);

  const std::string document = test_support::read_file(xml);
  EXPECT_EQ(test_support::xml_problems(document), "");
  // The raw string has the delimiter x because its text contains `)"`, which would end a plain
  // one.
  EXPECT_NE(document.find(R"x(<failure message="the case called exit(3)")x"), std::string::npos) << document;
  // Each log line carries a duration such as ` <0.002s>`, which is cut out before comparing.
  EXPECT_EQ(std::regex_replace(test_support::read_file(log), std::regex(" <[0-9.]+s>"), ""),
            "failed ends::calls_exit_three\n");

  const ProcessResult junit =
      run_cases({"ends::calls_exit_three"}, {"-Z", "unstable-options", "--format", "junit"});
  EXPECT_EQ(junit.status, 101) << junit.err;
  EXPECT_EQ(test_support::xml_problems(junit.out), "");
  // The name is split at `::`, giving class `ends` and case `calls_exit_three`. The failure
  // element has a type and no message, unlike the one in the XML file above.
  EXPECT_NE(junit.out.find(
                R"(<testcase classname="ends" name="calls_exit_three" time="0"><failure type="assert"/>)"),
            std::string::npos)
      << junit.out;
}

// The file exists while the harness runs and is gone once it finished its
// report; _Exit ends the process before that, and leaves it behind.
TEST(EarlyEnd, PrematureExitFileIsLeftOnlyByAnEndBeforeTheReport) {
  const test_support::TempDir dir;
  const std::filesystem::path marker = dir.path() / "premature-exit";
  // The three runs share one path, and their order matters: the file is seen to be gone after the
  // first two, so the one found at the end was left by the third.
  const std::map<std::string, std::optional<std::string>> env{{"TEST_PREMATURE_EXIT_FILE", marker.string()}};

  const ProcessResult passing = run_cases({"ends::passes"}, {}, env);
  EXPECT_EQ(passing.status, 0) << passing.err;
  EXPECT_FALSE(std::filesystem::exists(marker));

  const ProcessResult exiting = run_cases({"ends::calls_exit_zero"}, {}, env);
  EXPECT_EQ(exiting.status, 101) << exiting.err;
  EXPECT_FALSE(std::filesystem::exists(marker));

  const ProcessResult underscore = run_cases({"ends::calls_underscore_exit"}, {}, env);
  // _Exit(0) gives the process status 0, which looks like a pass. The header without any result
  // line, and the file left behind, are what tell the two apart.
  EXPECT_EQ(underscore.status, 0) << underscore.err;
  EXPECT_EQ(underscore.out, "\nrunning 1 test\n");
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// With one worker thread, the case that ends its thread comes first and `ends::passes` must still
// run after it, so losing the thread may not end the run.
TEST(EarlyEnd, CaseThatEndsItsThreadFailsWithItsOutputAndAReason) {
  const ProcessResult result = run_cases({"ends::ends_its_thread", "ends::passes"}, {"--test-threads", "1"});
  EXPECT_EQ(result.status, 101) << result.err;
  EXPECT_EQ(
      mask_variable_parts(result.out),
      "\n"
      "running 2 tests\n"
      "test ends::ends_its_thread ... FAILED\n"
      "test ends::passes ... ok\n"
      "\n"
      "failures:\n"
      "\n"
      "---- ends::ends_its_thread stdout ----\n"
      "printed before pthread_exit\n"
      "thread 'ends::ends_its_thread' failed: the case ended its thread\n"
      "\n"
      "\n"
      "failures:\n"
      "    ends::ends_its_thread\n"
      "\n"
      "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 17 filtered out; finished in {d}\n"
      "\n");
}

// A thread_local's destructor runs after the case, at its thread's end: what
// it prints goes to standard error under the case's name, never into the
// record stream.
TEST(EarlyEnd, OutputAfterTheCaseKeepsStandardOutputARecordStream) {
  // Both ways of printing are covered, the C++ stream and C stdio, and their lines are expected in
  // the order they were printed.
  const std::string late =
      "printed by a thread_local destructor through std::cout\n"
      "printed by a thread_local destructor through printf\n";
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const ProcessResult json =
        run_cases({"ends::prints_at_thread_end", "ends::helper_prints_at_thread_end", "ends::passes"},
                  {"-Z", "unstable-options", "--format", "json", "--test-threads", threads});
    EXPECT_EQ(json.status, 0) << json.err;
    // Two suite records, plus a started and a finished record for each of the three cases: 2 + 3 *
    // 2 = 8. A late line mixed into the stream would disturb this.
    EXPECT_EQ(test_support::parse_records(json.out).size(), 8u) << json.out;
    // Both late lines contain `thread_local`, so one search covers them.
    EXPECT_EQ(json.out.find("thread_local"), std::string::npos) << json.out;
    // The two lines must follow the heading directly, which means they are gathered in one block
    // under the name of the case they belong to.
    EXPECT_NE(
        json.err.find("---- ends::helper_prints_at_thread_end output after the case ended ----\n" + late),
        std::string::npos)
        << json.err;

    // The same for JUnit, where standard output is one XML document and a stray line after its end
    // would make it malformed.
    const ProcessResult junit =
        run_cases({"ends::prints_at_thread_end", "ends::helper_prints_at_thread_end"},
                  {"-Z", "unstable-options", "--format", "junit", "--test-threads", threads});
    EXPECT_EQ(junit.status, 0) << junit.err;
    EXPECT_EQ(test_support::xml_problems(junit.out), "");
    EXPECT_EQ(junit.out.find("thread_local"), std::string::npos) << junit.out;
  }
}

TEST(EarlyEnd, FixtureFailuresNameTheThrownType) {
  // Without --exact, `fixtures::` selects by part of the name and picks all three fixture cases;
  // run_cases would add --exact and match none.
  const ProcessResult result = run(kEarlyEndFixture, {"fixtures::", "--test-threads", "1"});
  EXPECT_EQ(result.status, 101) << result.err;
  // The line after the type tells set-up from tear-down and then gives the exception's message. An
  // int has no message to give, so a fixed phrase takes its place.
  EXPECT_EQ(
      mask_variable_parts(result.out),
      "\n"
      "running 3 tests\n"
      "test fixtures::set_up_throws_int ... FAILED\n"
      "test fixtures::set_up_throws_out_of_range ... FAILED\n"
      "test fixtures::tear_down_throws_out_of_range ... FAILED\n"
      "\n"
      "failures:\n"
      "\n"
      "---- fixtures::set_up_throws_int stdout ----\n"
      "thread 'fixtures::set_up_throws_int' failed with an uncaught exception of type int:\n"
      "fixture set-up failed: an exception that is not a std::exception\n"
      "\n"
      "---- fixtures::set_up_throws_out_of_range stdout ----\n"
      "thread 'fixtures::set_up_throws_out_of_range' failed with an uncaught exception of type "
      "std::out_of_range:\n"
      "fixture set-up failed: no such row\n"
      "\n"
      "---- fixtures::tear_down_throws_out_of_range stdout ----\n"
      "thread 'fixtures::tear_down_throws_out_of_range' failed with an uncaught exception of type "
      "std::out_of_range:\n"
      "fixture tear-down failed: no row to release\n"
      "\n"
      "\n"
      "failures:\n"
      "    fixtures::set_up_throws_int\n"
      "    fixtures::set_up_throws_out_of_range\n"
      "    fixtures::tear_down_throws_out_of_range\n"
      "\n"
      "test result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 16 filtered out; finished in {d}\n"
      "\n");
}

// Each array is followed by more text with a terminator: a read past the
// array would show it.
TEST(EarlyEnd, CharacterArraysAreReadWithinTheirExtent) {
  struct Row {
    const char* name;
    const char* relation;  // of the check that fails
    const char* shown;     // the failed check's two values
  };
  // Each relation is chosen so that the check fails and its values get printed. In the first row
  // both sides read "h", so `!=` fails. The wide arrays are compared with nullptr, so `==` fails
  // and the array is shown; a read past its two characters would print more than "hi". The
  // unterminated char array is expected as an address, not as text.
  const Row rows[] = {
      {"bounds::c_string_against_terminated_array", "!=", "  left: \"h\"\n right: \"h\"\n"},
      {"bounds::c_string_against_unterminated_array", "==", "  left: {address}\n right: {address}\n"},
      {"bounds::shows_unterminated_char16_array", "==", "  left: u\"hi\"\n right: nullptr\n"},
      {"bounds::shows_unterminated_char32_array", "==", "  left: U\"hi\"\n right: nullptr\n"},
      {"bounds::shows_unterminated_char8_array", "==", "  left: u8\"hi\"\n right: nullptr\n"},
      {"bounds::shows_unterminated_wchar_array", "==", "  left: L\"hi\"\n right: nullptr\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ProcessResult result = run_cases({row.name});
    EXPECT_EQ(result.status, 101) << result.err;
    const std::string output = mask_variable_parts(result.out);
    // For the first row this gives "assertion `left != right` failed" followed by its two values.
    // The extra line feed asks for a blank line right after them, so nothing more may follow the
    // values.
    const std::string failure = "---- " + std::string(row.name) + " stdout ----\nthread '" + row.name +
                                "' failed at {pos}:\nassertion `left " + row.relation + " right` failed\n" +
                                row.shown + "\n";
    EXPECT_NE(output.find(failure), std::string::npos) << output;
  }
}

// A report path in a folder that does not exist yet gets its folders, as the
// line for CI in the docs expects.
TEST(EarlyEnd, ReportFilesGetTheirMissingFolders) {
  const test_support::TempDir dir;
  // Two folders are missing on this path and one on the log's, so creating just the last folder
  // would not be enough.
  const std::filesystem::path xml = dir.path() / "results" / "deep" / "run.xml";
  const std::filesystem::path log = dir.path() / "logs" / "run.log";
  // Uses run and the general fixture, since run_cases is tied to the early-end one.
  const ProcessResult result =
      run(test_support::kFixture, {"--exact", "tests::passes", "--logfile", log.string()},
          {{"XML_OUTPUT_FILE", xml.string()}});
  EXPECT_EQ(result.status, 0) << result.err;
  // Reading the file back shows that the report itself was written, not merely its folders.
  EXPECT_EQ(test_support::xml_problems(test_support::read_file(xml)), "");
  EXPECT_NE(test_support::read_file(xml).find(R"(name="passes")"), std::string::npos);
  EXPECT_EQ(std::regex_replace(test_support::read_file(log), std::regex(" <[0-9.]+s>"), ""),
            "ok tests::passes\n");
}

}  // namespace
