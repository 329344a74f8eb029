// The GoogleTest-compatible front end, run as CMake, CI scripts and IDEs run
// a GoogleTest binary: its listing, filter, result files, shards, and the
// failures of GoogleTest's checks with GoogleTest's meaning.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::ProcessResult;

// Runs the fixture binary with `arguments` after its path and returns its status and both outputs.
// `env` is taken by value, so it can be filled in here without touching the caller's map.
ProcessResult run_fixture(const std::vector<std::string>& arguments,
                          std::map<std::string, std::optional<std::string>> env = {}) {
  std::vector<std::string> argv{GTEST_FIXTURE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // `emplace` inserts only where the key is absent. A caller's own GTEST_FILTER or shard setting
  // therefore wins, and the entry without a value stands for the rest. Assigning with `[]` would
  // wipe out what the environment tests pass in.
  env.emplace("GTEST_FILTER", std::nullopt);
  env.emplace("GTEST_OUTPUT", std::nullopt);
  env.emplace("GTEST_TOTAL_SHARDS", std::nullopt);
  env.emplace("GTEST_SHARD_INDEX", std::nullopt);
  return test_support::run_process(argv, test_support::hermetic_options(std::move(env)));
}

// A file that cannot be opened gives an empty string rather than an error. The searches that
// follow then fail and print an empty document.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// CMake's gtest_discover_tests runs the binary with this flag and reads the text: a line at the
// margin names a suite, and a line indented by two spaces names a test of it.
TEST(GtestFrontEnd, ListsTestsAsGoogleTestDoesForCMakesDiscovery) {
  const ProcessResult listed = run_fixture({"--gtest_list_tests"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The whole text is compared, order included, so a test added to the fixture, renamed or moved
  // there must be changed here too. What follows `#` is the type or the parameter value, not part
  // of the name.
  EXPECT_EQ(listed.out,
            "Fails.\n"
            "  PointerAgainstArray\n"
            "  AssertInAHelperReturnsFromTheHelperOnly\n"
            "  StreqWithNull\n"
            "  ThrowsInTheBody\n"
            "Passes.\n"
            "  One\n"
            "  Two\n"
            "Skips.\n"
            "  AtRunTime\n"
            "Alone.\n"
            "  Occupied1\n"
            "  Occupied2\n"
            "  ByItself\n"
            "  Occupied3\n"
            "  Occupied4\n"
            "  ZChecksTheOneAlone\n"
            "Typed/0.  # TypeParam = int\n"
            "  Zero\n"
            "Typed/1.  # TypeParam = char\n"
            "  Zero\n"
            "SpiFails.\n"
            "  NoFailure\n"
            "  WrongText\n"
            "  TwoFailures\n"
            "  WrongKind\n"
            "  OtherThreadNotCounted\n"
            "SpiBeside.\n"
            "  CountsItsOwnThreads\n"
            "  FailsInAThreadOfItsOwn\n"
            "Properties.\n"
            "  OfATest\n"
            "SuiteProperties.\n"
            "  One\n"
            "Small/Rows.\n"
            "  Positive/0  # GetParam() = 1\n"
            "  Positive/1  # GetParam() = 2\n"
            "GoogleTestVerification.\n"
            "  UninstantiatedParameterizedTestSuite<Orphan>\n");
  // Patterns after the `-` take away from those before it. `Pass*` selects Passes.One and
  // Passes.Two, `*Two` removes the second, and `*.Zero` adds one test from each Typed suite.
  // Suites left with no test lose their heading as well.
  EXPECT_EQ(run_fixture({"--gtest_list_tests", "--gtest_filter=*.Zero:Pass*-*Two"}).out,
            "Passes.\n  One\nTyped/0.  # TypeParam = int\n  Zero\nTyped/1.  # TypeParam = char\n  Zero\n");
}

TEST(GtestFrontEnd, FilterSelectsByPatternsAndTheStatusFollowsTheResults) {
  // `summary` is looked for as a part of the output, so it holds just the counts that matter to
  // its row.
  struct Case {
    std::string filter;
    int status;
    std::string summary;
  };
  for (const Case& each :
       {Case{"Passes.*", 0, "2 passed; 0 failed"}, Case{"Pass?s.One:Small/*", 0, "3 passed; 0 failed"},
        Case{"*-Fails.*:Alone.*:Spi*:GoogleTestVerification.*", 0, "8 passed; 0 failed; 1 ignored"},
        Case{"Fails.Streq*", 1, "0 passed; 1 failed"}, Case{"Nothing.Matches", 0, "0 passed; 0 failed"}}) {
    const ProcessResult run = run_fixture({"--gtest_filter=" + each.filter});
    EXPECT_EQ(run.status, each.status) << each.filter << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(each.summary), std::string::npos) << each.filter << "\n" << run.out;
  }
  // No argument is given here, so the variable alone has to narrow the run to one test.
  const ProcessResult by_environment = run_fixture({}, {{"GTEST_FILTER", "Passes.One"}});
  EXPECT_NE(by_environment.out.find("1 passed; 0 failed"), std::string::npos) << by_environment.out;
}

TEST(GtestFrontEnd, ChecksKeepGoogleTestsMeaning) {
  // Both suites go into one run, and the checks below search its single report. Skips adds no
  // failure; the status of 1 comes from Fails.
  const ProcessResult run = run_fixture({"--gtest_filter=Fails.*:Skips.*", "--test-threads", "1"});
  EXPECT_EQ(run.status, 1);
  // A char pointer against an array compares addresses, and shows them.
  EXPECT_NE(run.out.find("  where: left is copy.c_str(), right is kText"), std::string::npos) << run.out;
  // This text must be absent: it would mean that the pointer was shown as the string it points to,
  // not as an address.
  EXPECT_EQ(run.out.find("left: \"same\""), std::string::npos) << run.out;
  // ASSERT_ returns from the helper only; the test goes on and knows it failed.
  EXPECT_NE(run.out.find("after the helper: fatal=1"), std::string::npos) << run.out;
  // Also an absence check. The text would appear only if the helper had carried on past its failed
  // ASSERT_.
  EXPECT_EQ(run.out.find("not reached in the helper"), std::string::npos) << run.out;
  // The text streamed into the helper's assertion has to reach the report although the helper
  // returned early.
  EXPECT_NE(run.out.find("message: from the helper"), std::string::npos) << run.out;
  // Null is no string, and the streamed message follows.
  EXPECT_NE(
      run.out.find(" left: NULL\n right: \"text\"\n  where: left is none, right is \"text\"\n  message: "
                   "null is no text"),
      std::string::npos)
      << run.out;
  // An exception that leaves the body is reported as a failure with its text, and the run goes on
  // to the Skips test checked next.
  EXPECT_NE(run.out.find("\"out of cheese\" thrown in the test body."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test Skips.AtRunTime ... ignored, not on this machine"), std::string::npos)
      << run.out;
  // What CTest's GoogleTest discovery reads to call the test skipped, kept
  // out of the report.
  EXPECT_NE(run.err.find("[  SKIPPED ] Skips.AtRunTime"), std::string::npos) << run.err;
}

TEST(GtestFrontEnd, ExclusiveTestsRunWithNoOtherBesideThem) {
  // Four workers give the tests of Alone the chance to overlap; with one worker nothing could run
  // beside ByItself and the flag would make no difference. Only the status is looked at, so an
  // overlap has to be noticed by the fixture's tests themselves.
  const ProcessResult run =
      run_fixture({"--gtest_filter=Alone.*", "--test-threads", "4", "--gtest_exclusive=Alone.ByItself"});
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST(GtestFrontEnd, DeathTestsOnSeveralWorkersKeepToTheirOwnChild) {
#if defined(__SANITIZE_THREAD__)
  // GTEST_SKIP returns from the test body, so under ThreadSanitizer nothing below is run.
  GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a process with threads";
#endif
  // This is another binary than the one `run_fixture` starts, so the command and the environment
  // are spelled out.
  const ProcessResult run = test_support::run_process(
      {GTEST_DEATH_FIXTURE_PATH, "--test-threads", "4"},
      test_support::hermetic_options({{"GTEST_FILTER", std::nullopt}, {"GTEST_OUTPUT", std::nullopt}}));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  // The four failures are the four texts searched for below: a child that did not die, one with
  // the wrong exit code, one with the wrong error text, and one killed by a signal where an exit
  // code was expected.
  EXPECT_NE(run.out.find("10 passed; 4 failed"), std::string::npos) << run.out;
  // Each failure names its own statement and the way its child ended.
  for (const char* expected :
       {"Death test: std::fprintf(stderr, \"still here\\n\")\n    Result: failed to die.\n Error msg:\nstill "
        "here\n",
        "Death test: std::exit(2)\n    Result: died but not with expected exit code (exited with code 2).",
        "Death test: die_naming(\"somewhere\")\n    Result: died but not with expected error.\n  Expected: "
        "contains "
        "regular expression \"elsewhere\"\nActual msg:\ndying in somewhere\n",
        "Death test: std::raise(15)\n    Result: died but not with expected exit code (killed by signal "
        "15)."})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

TEST(GtestFrontEnd, WritesGoogleTestsXmlAndJsonDocuments) {
  const test_support::TempDir directory;
  const std::filesystem::path xml = directory.path() / "out.xml";
  // The selection makes 6 tests: one from Fails, two from Passes, one from Skips and two from
  // Small. Its single failure gives the status of 1 and the `failures="1"` checked below.
  const ProcessResult run = run_fixture(
      {"--gtest_filter=Fails.StreqWithNull:Passes.*:Skips.*:Small/*", "--gtest_output=xml:" + xml.string()});
  EXPECT_EQ(run.status, 1);
  // xmllint parses the file and with `--noout` prints nothing but errors. Its status shows that
  // the document is well formed, which the text searches below cannot show.
  const ProcessResult lint = test_support::run_process({VORN_XMLLINT_PATH, "--noout", xml.string()});
  EXPECT_EQ(lint.status, 0) << lint.err;
  const std::string document = read_file(xml);
  EXPECT_NE(document.find("<testsuites tests=\"6\" failures=\"1\" disabled=\"0\" errors=\"0\""),
            std::string::npos)
      << document;
  // The searched text stops before the end of the tag, so attributes that change from run to run,
  // such as times, do not matter.
  EXPECT_NE(
      document.find("<testsuite name=\"Passes\" tests=\"2\" failures=\"0\" disabled=\"0\" skipped=\"0\""),
      std::string::npos)
      << document;
  // The search ends where the file's path begins and the next one starts at the file's name, so
  // the directory in front is left open.
  EXPECT_NE(document.find("<testcase name=\"StreqWithNull\" file=\""), std::string::npos) << document;
  EXPECT_NE(document.find("gtest_fixture.cpp\" line=\"44\" status=\"run\" result=\"completed\""),
            std::string::npos)
      << document;
  // A skipped test keeps `status="run"`; only `result` tells it apart, and it is not among the
  // failures counted above.
  EXPECT_NE(document.find("status=\"run\" result=\"skipped\""), std::string::npos) << document;
  // The index in the name counts from 0, so `Positive/1` is the second row, whose value is 2.
  EXPECT_NE(document.find("<testcase name=\"Positive/1\" value_param=\"2\""), std::string::npos) << document;
  // Line ends inside an attribute are written as `&#x0A;`, because an XML parser turns a bare line
  // end there into a space.
  EXPECT_NE(document.find("gtest_fixture.cpp:46&#x0A;assertion `left == right` failed&#x0A;  left: NULL"),
            std::string::npos)
      << document;

  const ProcessResult as_json = run_fixture(
      {"--gtest_filter=Passes.*", "--gtest_output=json:" + (directory.path() / "out.json").string()});
  EXPECT_EQ(as_json.status, 0);
  // With `-e`, jq's exit status follows its last result: 0 for true, 1 for false or null. The
  // status is thus the verdict on all three comparisons.
  const ProcessResult query = test_support::run_process(
      {VORN_JQ_PATH, "-e",
       ".tests == 2 and .testsuites[0].name == \"Passes\" and .testsuites[0].testsuite[1].name == "
       "\"Two\" and .testsuites[0].testsuite[0].result == \"COMPLETED\"",
       (directory.path() / "out.json").string()});
  EXPECT_EQ(query.status, 0) << read_file(directory.path() / "out.json");
}

// Each check of checks that does not hold fails its test with what it
// expected and the failures it saw, as GoogleTest words them.
TEST(GtestFrontEnd, ChecksOfChecksFailAsGoogleTestsDo) {
  const ProcessResult run = run_fixture({"--gtest_filter=SpiFails.*", "--test-threads", "1"});
  EXPECT_EQ(run.status, 1);
  // All five tests of the suite must fail, and each has its own text in the loop below.
  EXPECT_NE(run.out.find("0 passed; 5 failed"), std::string::npos) << run.out;
  // The form of `Actual` depends on the count: none gives `0 failures`, a single one is shown
  // directly, and two give `2 failures` followed by each. The numbers after the file name are
  // lines of the fixture's source and move with it.
  for (const char* expected : {
           "Expected: 1 fatal failure\n  Actual: 0 failures\n",
           "Expected: 1 non-fatal failure containing \"xyz\"\n  "
           "Actual:\ntests/fixture/gtest_fixture.cpp:120: "
           "Non-fatal failure:\nFailed\nabc\n",
           "Expected: 1 non-fatal failure\n  Actual: 2 failures\ntests/fixture/gtest_fixture.cpp:125: "
           "Non-fatal "
           "failure:\nFailed\na\n\ntests/fixture/gtest_fixture.cpp:126: Non-fatal failure:\nFailed\na\n",
           "Expected: 1 non-fatal failure\n  Actual:\ntests/fixture/gtest_fixture.cpp:101: Fatal "
           "failure:\nExpected equality of these values:\n  1\n  2\nfatal here\n",
           // The plain form counts the calling thread's failures only: the
           // other thread's is the test's own.
           "failed at tests/fixture/gtest_fixture.cpp:134:0:\nFailed\n  message: in a thread\n"
           "thread 'SpiFails.OtherThreadNotCounted' failed at tests/fixture/gtest_fixture.cpp:134:0:\n"
           "Expected: 1 non-fatal failure\n  Actual: 0 failures\n",
       })
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n---\n" << run.out;
}

// The all-threads form takes the failures of its own test's threads, not
// those of a test running beside it.
TEST(GtestFrontEnd, AllThreadsChecksKeepToTheirOwnTest) {
  // Two workers let the suite's two tests run at the same time; the failing one gives the status
  // of 1.
  const ProcessResult run = run_fixture({"--gtest_filter=SpiBeside.*", "--test-threads", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("test SpiBeside.CountsItsOwnThreads ... ok"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test SpiBeside.FailsInAThreadOfItsOwn ... FAILED"), std::string::npos) << run.out;
  // The neighbour's failure must show up in the report, so it cannot have been swallowed by the
  // check in the other test.
  EXPECT_NE(run.out.find("message: the neighbour's"), std::string::npos) << run.out;
}

TEST(GtestFrontEnd, UninstantiatedParameterisedSuiteFailsARunOfItsOwn) {
  // The front end adds this test itself for a TEST_P suite that is never instantiated. It can be
  // filtered like any other, which is how the filter test above keeps it out of a run that has to
  // pass.
  const ProcessResult run = run_fixture({"--gtest_filter=GoogleTestVerification.*"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.out.find("test GoogleTestVerification.UninstantiatedParameterizedTestSuite<Orphan> ... FAILED"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("failed at tests/fixture/gtest_fixture.cpp:165:0:\nFailed\n  message: Parameterized "
                         "test suite Orphan has TEST_P tests"),
            std::string::npos)
      << run.out;
  // The message also names the macro that lets such a suite pass, ready to be pasted with the
  // suite's name.
  EXPECT_NE(run.out.find("GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Orphan);"), std::string::npos)
      << run.out;
}

// RecordProperty in a test gives the test's <properties>; in SetUpTestSuite,
// attributes of the suite; in JSON, fields of the object.
TEST(GtestFrontEnd, PropertiesGoToTheResultFilesAsGoogleTestWritesThem) {
  const test_support::TempDir directory;
  const std::filesystem::path xml = directory.path() / "out.xml";
  const std::filesystem::path json = directory.path() / "out.json";
  // Both runs share one filter, so the two documents describe the same tests in the same order.
  // The JSON query relies on it: suite 0 is Properties and suite 1 is SuiteProperties.
  const std::string filter = "--gtest_filter=Properties.*:SuiteProperties.*";
  EXPECT_EQ(run_fixture({filter, "--gtest_output=xml:" + xml.string()}).status, 0);
  EXPECT_EQ(test_support::run_process({VORN_XMLLINT_PATH, "--noout", xml.string()}).status, 0);
  const std::string document = read_file(xml);
  // Indentation and line ends are part of the expected text. The value `va<l"ue` has two
  // characters that may not stand bare in a quoted attribute, so it tests the escaping.
  EXPECT_NE(
      document.find("classname=\"Properties\">\n      <properties>\n        <property name=\"key\" "
                    "value=\"va&lt;l&quot;ue\"/>\n        <property name=\"count\" value=\"3\"/>\n      "
                    "</properties>\n    </testcase>\n"),
      std::string::npos)
      << document;
  EXPECT_NE(document.find("<testsuite name=\"SuiteProperties\""), std::string::npos) << document;
  // The text begins with the closing quote of the attribute before and ends with the tag, so the
  // suite's property must come last.
  EXPECT_NE(document.find("\" suite_key=\"s\">\n"), std::string::npos) << document;

  EXPECT_EQ(run_fixture({filter, "--gtest_output=json:" + json.string()}).status, 0);
  // `count` is compared with the string "3": in JSON, too, a property's value is text, not a
  // number. The quote in `key` is escaped once for C++ and once for jq.
  const ProcessResult query = test_support::run_process(
      {VORN_JQ_PATH, "-e",
       ".testsuites[0].testsuite[0].key == \"va<l\\\"ue\" and .testsuites[0].testsuite[0].count == \"3\" and "
       ".testsuites[1].suite_key == \"s\"",
       json.string()});
  EXPECT_EQ(query.status, 0) << read_file(json);
}

// The filter selects two tests from each of three groups, 6 in all, so three shards get 2 each.
TEST(GtestFrontEnd, ShardsSplitTheSelectedTestsBetweenThem) {
  int total = 0;
  // Shard indices count from 0, so 3 shards have the indices 0 to 2.
  for (const char* index : {"0", "1", "2"}) {
    const ProcessResult run = run_fixture({"--gtest_filter=Passes.*:Small/*:Typed/*"},
                                          {{"GTEST_TOTAL_SHARDS", "3"}, {"GTEST_SHARD_INDEX", index}});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::size_t at = run.out.find(" passed;");
    // An ASSERT, because the position is used in arithmetic on the next line.
    ASSERT_NE(at, std::string::npos) << run.out;
    // Goes back from ` passed;` to the space before the number and reads from there. In `... 2
    // passed;` the substring begins with `2 passed;`, and `stoi` stops at the space.
    total += std::stoi(run.out.substr(run.out.rfind(' ', at - 1) + 1));
    EXPECT_NE(run.out.find("2 passed;"), std::string::npos) << run.out;
  }
  // The sum is 2 + 2 + 2; a shard that ignored its index would have run all 6 by itself.
  EXPECT_EQ(total, 6);
}

}  // namespace
