// Cases with sections, run as their users run them: how many times a case's
// body and each of its sections run, and the sections a failure names in
// every report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "json_records.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::ProcessResult;
using Env = std::map<std::string, std::optional<std::string>>;

#ifdef SECTIONS_FIXTURE_PATH
const std::string kSectionsFixture = SECTIONS_FIXTURE_PATH;
#else
const std::string kSectionsFixture;
#endif

const char kFailingCase[] = "reports::sections_leave_siblings_to_run";

ProcessResult run_sections(std::vector<std::string> args, Env env = {}) {
  args.insert(args.begin(), kSectionsFixture);
  env.emplace("VORN_CHECK_UNSTABLE", "1");
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

// The whole report of one case that passed, shown with its output.
std::string passed_report(const std::string& name, const std::string& output) {
  return "\nrunning 1 test\ntest " + name + " ... ok\n\nsuccesses:\n\n---- " + name + " stdout ----\n" +
         output + "\n\nsuccesses:\n    " + name +
         "\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 8 filtered out; finished in "
         "{d}\n\n";
}

struct Runs {
  std::string name;
  std::string output;  // what the runs printed, in order
};

void PrintTo(const Runs& runs, std::ostream* out) {
  *out << runs.name;
}

class SectionRuns : public testing::TestWithParam<Runs> {
 protected:
  void SetUp() override {
    if (kSectionsFixture.empty())
      GTEST_SKIP() << "the sections fixture is not built";
  }
};

// Each run prints its set-up and the sections it entered; a section whose
// set-up was not fresh, or that ran with a sibling, fails its own check.
TEST_P(SectionRuns, OneRunPerInnermostSectionEachFromTheStart) {
  const ProcessResult result =
      run_sections({"--test-threads", "1", "--show-output", "--exact", GetParam().name});
  EXPECT_EQ(test_support::mask_duration(result.out), passed_report(GetParam().name, GetParam().output));
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SectionRuns,
    testing::Values(
        Runs{"sections::nested_run_once_per_leaf",
             "set-up\npush / once\nafter the sections\n"
             "set-up\npush / twice / then pop\nafter the sections\n"
             "set-up\npush / twice / then clear\nafter the sections\n"
             "set-up\npop\nafter the sections\n"},
        Runs{"sections::one_per_row_of_a_loop", "set-up\nrow 1\nset-up\nrow 2\nset-up\nrow 3\n"},
        Runs{"sections::fresh_fixture_per_section",
             "fixture set-up\nadds\nfixture tear-down\nfixture set-up\nremoves\nfixture tear-down\n"},
        Runs{"sections::per_row_of_a_table::1", "row 2\n4 doubled\nrow 2\n-2 negated\n"},
        // Not the case's thread: both blocks run, in the one run.
        Runs{"sections::plain_block_on_a_helper_thread", "set-up\nin the helper\nalso in the helper\n"}));

// Every failure of the case, in the order of its runs, each naming the
// sections of its run; the last section ran after all of them.
const std::string kFailuresOutput =
    "set-up\n"
    "thread 'reports::sections_leave_siblings_to_run' failed at tests/fixture/sections_fixture.cpp:118:7:\n"
    "assertion `left == right` failed\n"
    "  left: 2\n"
    " right: 3\n"
    "  section: outer / inner\n"
    "set-up\n"
    "thread 'reports::sections_leave_siblings_to_run' failed at tests/fixture/sections_fixture.cpp:121:7:\n"
    "assertion failed: the recorded check\n"
    "  section: outer / recorded\n"
    "after the recorded failure\n"
    "set-up\n"
    "thread 'reports::sections_leave_siblings_to_run' failed with an uncaught exception of type "
    "std::runtime_error:\n"
    "no scratch disk\n"
    "  section: throws\n"
    "set-up\n"
    "passes\n";

class SectionFailures : public testing::Test {
 protected:
  void SetUp() override {
    if (kSectionsFixture.empty())
      GTEST_SKIP() << "the sections fixture is not built";
  }
  const Env failing_ = {{"FIXTURE_SET", "failing"}};
};

TEST_F(SectionFailures, PrettyReportShowsEveryFailingSectionAndTheSiblingsStillRan) {
  const ProcessResult result = run_sections({"--test-threads", "1", kFailingCase}, failing_);
  EXPECT_EQ(test_support::mask_duration(result.out),
            std::string("\nrunning 1 test\ntest ") + kFailingCase + " ... FAILED\n\nfailures:\n\n---- " +
                kFailingCase + " stdout ----\n" + kFailuresOutput + "\n\nfailures:\n    " + kFailingCase +
                "\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 8 filtered out; "
                "finished in {d}\n\n");
  EXPECT_EQ(result.status, 101);
}

TEST_F(SectionFailures, JsonJunitAndLogNameTheSections) {
  const ProcessResult json = run_sections({"-Zunstable-options", "--format", "json", kFailingCase}, failing_);
  const std::vector<nlohmann::json> records = test_support::parse_records(json.out);
  ASSERT_EQ(records.size(), 4u) << json.out;
  EXPECT_EQ(records[2]["stdout"], kFailuresOutput);

  const test_support::TempDir dir;
  const std::filesystem::path xml = dir.path() / "report.xml";
  const std::filesystem::path log = dir.path() / "run.log";
  Env env = failing_;
  env.emplace("XML_OUTPUT_FILE", xml.string());
  const ProcessResult junit =
      run_sections({"-Zunstable-options", "--format", "junit", "--logfile", log.string(), kFailingCase}, env);
  EXPECT_EQ(junit.status, 101);
  EXPECT_NE(junit.out.find("<![CDATA[  section: outer / inner]]>"), std::string::npos) << junit.out;
  const std::string ci_document = test_support::read_file(xml);
  const std::size_t failure =
      ci_document.find("<failure message=\"assertion `left == right` failed: left 2, right 3\"");
  ASSERT_NE(failure, std::string::npos) << ci_document;
  std::size_t at = failure;
  for (const char* path : {"section: outer / inner", "section: outer / recorded", "section: throws"}) {
    at = ci_document.find(path, at);
    EXPECT_LT(at, ci_document.find("</failure>", failure)) << path;
  }
  EXPECT_EQ(test_support::read_file(log),
            std::string("failed (sections: outer / inner; outer / recorded; throws) ") + kFailingCase + "\n");
}

}  // namespace
