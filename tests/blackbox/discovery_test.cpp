// CTest discovery of an executable's cases, read back from CTest itself: every
// case under its exact name whatever it holds, a command that selects that
// case alone, tags as labels, and a run that selects nothing failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "executables.hpp"
#include "test_support.hpp"

namespace {

using test_support::hermetic_options;
using test_support::run_process;

// The fixture's cases, as written (tests/fixture/odd_names_fixture.cpp).
const std::vector<std::string> kOddNames = {
    "-odd::leading dash",
    "odd::$dollar ${HOME} $ENV{HOME}",
    "odd::\"double\" 'single' `back` quotes",
    "odd::a;b",
    "odd::back\\slash\\",
    "odd::line\nfeed",
    "odd::\nleading line feed",
    "odd::sq[uare",
    "odd::square]",
    "odd::x]==]y]=]",
    "odd::\xc3\xbc"
    "n\xc3\xaf"
    "c\xc3\xb6"
    "d\xc3\xa9 \xe2\x9c\x93",
};
// Prefix that marks the fixture's tests in CTest. registered_tests keeps tests by it, and the
// cases below cut off its 10 characters to get the case name back, so `odd-names/odd::a;b` becomes
// `odd::a;b`.
constexpr const char* kPrefix = "odd-names/";

// What CTest registered for the fixture, in its own JSON description.
nlohmann::json registered_tests(const std::vector<std::string>& selection) {
  // --show-only makes CTest describe the tests without running them. The selection goes after it,
  // so `-L` and a pattern narrow the list inside CTest itself.
  std::vector<std::string> argv = {CTEST_PATH, "--test-dir", TESTS_BINARY_DIR, "--show-only=json-v1"};
  argv.insert(argv.end(), selection.begin(), selection.end());
  const test_support::ProcessResult listed = run_process(argv, hermetic_options());
  // Checked before parsing: parse throws on text that is not JSON, and CTest's own error output
  // would otherwise be lost.
  EXPECT_EQ(listed.status, 0) << listed.err;
  nlohmann::json odd = nlohmann::json::array();
  const nlohmann::json description = nlohmann::json::parse(listed.out);
  for (const nlohmann::json& test : description.at("tests")) {
    if (test.at("name").get<std::string>().starts_with(kPrefix))
      odd.push_back(test);
  }
  return odd;
}

// Gives the property's value as compact JSON text, so a list compares as `["fast","odd"]`, without
// spaces and in CTest's order. A missing property gives an empty string, which no dumped value
// equals: even an empty text dumps as two quotes.
std::string property(const nlohmann::json& test, const std::string& name) {
  for (const nlohmann::json& item : test.value("properties", nlohmann::json::array())) {
    if (item.at("name") == name)
      return item.at("value").dump();
  }
  return "";
}

TEST(Discovery, RegistersEveryCaseUnderItsExactNameRunningThatCaseAlone) {
  const nlohmann::json tests = registered_tests({});
  std::vector<std::string> names;
  for (const nlohmann::json& test : tests)
    names.push_back(test.at("name").get<std::string>().substr(std::string(kPrefix).size()));
  // Both lists are sorted because the order of registration is not under test. Whole lists are
  // compared, so a case lost, registered twice or split in two at its `;` fails here, before any
  // command is run.
  std::vector<std::string> expected = kOddNames;
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(names, expected);

  for (const nlohmann::json& test : tests) {
    const std::string name = test.at("name").get<std::string>().substr(std::string(kPrefix).size());
    const std::vector<std::string> command = test.at("command");
    // The `--` ends the options; without it `-odd::leading dash` would be read as an option
    // instead of a name.
    ASSERT_EQ(command, (std::vector<std::string>{ODD_NAMES_FIXTURE_PATH, "--exact", "--", name}));
    EXPECT_EQ(property(test, "ENVIRONMENT_MODIFICATION"), R"(["VORN_CHECK_REQUIRE_SELECTION=set:1"])");
    // The command is started directly, not through CTest, so the variable that CTest would set
    // from the property has to be passed by hand.
    const test_support::ProcessResult run =
        run_process(command, hermetic_options({{"VORN_CHECK_REQUIRE_SELECTION", "1"}}));
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
    // The name is expected raw, so `odd::line\nfeed` spans two lines of output. The count of 1
    // shows that no other case was selected with it.
    EXPECT_NE(run.out.find("\nrunning 1 test\ntest " + name + " ... ok\n"), std::string::npos) << name << "\n"
                                                                                               << run.out;
  }
}

TEST(Discovery, TagsAreLabels) {
  // `-L` takes a regular expression; the anchors keep it from matching a label that merely
  // contains `fast`.
  const nlohmann::json fast = registered_tests({"-L", "^fast$"});
  ASSERT_EQ(fast.size(), 1u);
  EXPECT_EQ(fast[0].at("name"), std::string(kPrefix) + "odd::a;b");
  EXPECT_EQ(property(fast[0], "LABELS"), R"(["fast","odd"])");
  EXPECT_EQ(registered_tests({"-L", "^odd$"}).size(), kOddNames.size());
}

// `odd::a` is what would be left of `odd::a;b` if its semicolon split it as a CMake list. Under
// --exact it matches no case, so a name damaged on its way would otherwise pass as a run of
// nothing.
TEST(Discovery, RequiredSelectionFailsARunThatSelectsNothing) {
  const test_support::ProcessResult required =
      run_process({ODD_NAMES_FIXTURE_PATH, "--exact", "odd::a"},
                  hermetic_options({{"VORN_CHECK_REQUIRE_SELECTION", "1"}}));
  EXPECT_EQ(required.status, 101);
  // Nothing on standard output: the refusal comes before the `running` header.
  EXPECT_EQ(required.out, "");
  EXPECT_NE(required.err.find("no case matches the filters, and VORN_CHECK_REQUIRE_SELECTION is 1.\n"),
            std::string::npos)
      << required.err;

  const test_support::ProcessResult plain =
      run_process({ODD_NAMES_FIXTURE_PATH, "--exact", "odd::a"}, hermetic_options());
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("running 0 tests"), std::string::npos) << plain.out;

  // No filter here, so the selection is not empty and the failure comes from the value `yes`
  // alone.
  const test_support::ProcessResult wrong =
      run_process({ODD_NAMES_FIXTURE_PATH}, hermetic_options({{"VORN_CHECK_REQUIRE_SELECTION", "yes"}}));
  EXPECT_EQ(wrong.status, 101);
  EXPECT_NE(wrong.err.find("VORN_CHECK_REQUIRE_SELECTION is `yes`, should be 0 or 1."), std::string::npos)
      << wrong.err;
}

// A case that cannot be registered under its own name fails the discovery
// step, and so the build, with one line naming it; no test file is left.
TEST(Discovery, RefusesACaseItCannotRegister) {
  const test_support::TempDir dir;
  struct Refusal {
    const char* set;
    std::string line;
  };
  // The bytes ef bf bd are U+FFFD in UTF-8, the replacement character: the message stands in for
  // the invalid byte and stays valid UTF-8 itself.
  const Refusal refusals[] = {
      {"bad_tag",
       "cannot register the case `odd::bad_tag` of " + std::string(ODD_NAMES_FIXTURE_PATH) +
           " with CTest: a tag holding `;`, `[` or `]` cannot be a CTest label (tags `semi;colon`)"},
      {"not_utf8", "cannot register the case `odd::not \xef\xbf\xbd utf-8` of " +
                       std::string(ODD_NAMES_FIXTURE_PATH) + " with CTest: its name is not valid UTF-8"},
  };
  for (const Refusal& refusal : refusals) {
    const std::filesystem::path output = dir.path() / (std::string(refusal.set) + ".cmake");
    // A file from an earlier build is put in place first, so the last check shows that the step
    // removes it. The temporary stream closes at the end of this statement, before CMake starts.
    std::ofstream(output) << "stale\n";
    // In script mode CMake needs the -D definitions ahead of -P, or the script would not see them.
    const test_support::ProcessResult run =
        run_process({CMAKE_PATH, "-D", std::string("VORN_DISCOVERY_EXECUTABLE=") + ODD_NAMES_FIXTURE_PATH,
                     "-D", "VORN_DISCOVERY_OUTPUT=" + output.string(), "-P", DISCOVERY_SCRIPT_PATH},
                    hermetic_options({{"FIXTURE_SET", refusal.set}}));
    EXPECT_NE(run.status, 0) << refusal.set;
    EXPECT_NE(run.err.find(refusal.line + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output)) << refusal.set;
  }
}

}  // namespace
