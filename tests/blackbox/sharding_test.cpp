// Outside test runners drive vorn-elf-check through the environment: shards
// of one run (TEST_TOTAL_SHARDS, TEST_SHARD_INDEX, TEST_SHARD_STATUS_FILE)
// and a JUnit document on the side (XML_OUTPUT_FILE).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "executables.hpp"
#include "report_text.hpp"
#include "test_support.hpp"

namespace {

using test_support::kElfCheck;
using test_support::read_file;
// Must stay in sorted order: the shard checks compare it with a sorted list, and the listing and
// XML tests build their expected text by walking it.
const std::vector<std::string>& kAllCases = test_support::kSelfCheckCases;

using Env = std::map<std::string, std::optional<std::string>>;

// Settings the developer's shell may carry must not change the runs.
test_support::ProcessResult run_check(std::vector<std::string> args, const Env& env = {}) {
  args.insert(args.begin(), kElfCheck);
  return test_support::run_process(args, test_support::hermetic_options(env));
}

// Indexes count from zero, so shard(1, 2) is the second of two. The map is returned by value, and
// callers add further variables to their copy.
Env shard(std::size_t index, std::size_t total) {
  return {{"TEST_SHARD_INDEX", std::to_string(index)}, {"TEST_TOTAL_SHARDS", std::to_string(total)}};
}

std::vector<std::string> passed_cases(const std::string& report) {
  // With multiline, ^ and $ match at every line, so each result line is found on its own. The
  // closing `test result: ok. 3 passed...` line does not match, since it lacks the ` ... ok`
  // ending.
  static const std::regex result_line("^test (\\S+) \\.\\.\\. ok$", std::regex::multiline);
  std::vector<std::string> names;
  // The iterators point into `report`, which has to outlive the loop; a default-built iterator
  // marks the end.
  for (auto match = std::sregex_iterator(report.begin(), report.end(), result_line);
       match != std::sregex_iterator(); ++match) {
    names.push_back((*match)[1]);
  }
  return names;
}

// Runs every shard of one run and checks that together they ran each
// selected case exactly once.
void expect_shards_cover_once(std::size_t total, const std::vector<std::string>& args, const Env& extra,
                              const std::vector<std::string>& selected) {
  std::vector<std::string> ran;
  for (std::size_t index = 0; index < total; ++index) {
    Env env = shard(index, total);
    // Inserting into a map keeps the keys already there, so `extra` can add variables but cannot
    // replace this shard's index or total.
    env.insert(extra.begin(), extra.end());
    const test_support::ProcessResult result = run_check(args, env);
    // A failed ASSERT returns from this helper only; a caller looping over several totals goes on
    // with the next one.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::vector<std::string> share = passed_cases(result.out);
    // The text stops before the plural s, so it fits both `running 1 test` and `running 2 tests`,
    // and also a shard whose share is empty.
    EXPECT_NE(result.out.find("running " + std::to_string(share.size()) + " test"), std::string::npos)
        << result.out;
    // Cases left to other shards and cases no filter chose are counted together, against the whole
    // registry: a shard that runs 1 of the 5 cases reports 4 filtered out.
    EXPECT_NE(result.out.find(std::to_string(kAllCases.size() - share.size()) + " filtered out"),
              std::string::npos)
        << result.out;
    ran.insert(ran.end(), share.begin(), share.end());
  }
  // Names arrive shard by shard and, within a shard, in the order its threads finished, so they
  // are sorted first. Sorting keeps duplicates: a case run by two shards makes the list too long,
  // a case run by none makes it too short, and either fails the comparison. `selected` must
  // therefore be sorted too.
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, selected) << "with " << total << " shards";
}

TEST(Sharding, ShardsOfOneRunRunEveryCaseExactlyOnce) {
  // One shard is the plain run in disguise. Seven is more than the five cases there are, so some
  // shards get nothing to do and must still exit with 0.
  for (std::size_t total : {1, 2, 3, 5, 7})
    expect_shards_cover_once(total, {}, {}, kAllCases);
}

// Cases are dealt out in turn: of the sorted positions 0 to 4, shard 0 takes 0, 2 and 4 and shard
// 1 takes 1 and 3. One thread keeps the result lines in that order, which lets the whole report be
// compared.
TEST(Sharding, TwoShardsSplitByPositionAndCountTheRestAsFilteredOut) {
  const test_support::ProcessResult first = run_check({"--test-threads", "1"}, shard(0, 2));
  const test_support::ProcessResult second = run_check({"--test-threads", "1"}, shard(1, 2));
  EXPECT_EQ(
      test_support::mask_duration(first.out),
      "\nrunning 3 tests\n"
      "test tests::applies_ostrel_fields ... ok\n"
      "test tests::local_include_changes_invalidate_kernel_sources ... ok\n"
      "test tests::section_alignment_uses_absolute_image_address ... ok\n"
      "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; finished in {d}\n\n");
  EXPECT_EQ(
      test_support::mask_duration(second.out),
      "\nrunning 2 tests\n"
      "test tests::instruction_fields_preserve_opcodes_and_reject_invalid_relocations ... ok\n"
      "test tests::run_relocation_is_image_relative ... ok\n"
      "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out; finished in {d}\n\n");
}

TEST(Sharding, ShardsSplitTheSelectionNotTheRegistry) {
  // The word matches two of the five names, so the two shards together must report exactly these
  // two, while each shard's filtered-out count is still taken from all five.
  expect_shards_cover_once(2, {"relocation"}, {},
                           {"tests::instruction_fields_preserve_opcodes_and_reject_invalid_relocations",
                            "tests::run_relocation_is_image_relative"});
}

// Each shard draws its own seed from the clock: the split must not depend on it.
TEST(Sharding, ShuffledShardsStillRunEveryCaseOnce) {
  // If each shard shuffled first and split afterwards, different seeds could give one case to both
  // shards and another to neither; the sorted comparison would show either.
  expect_shards_cover_once(2, {"-Z", "unstable-options", "--shuffle"}, {{"VORN_CHECK_UNSTABLE", "1"}},
                           kAllCases);
}

TEST(Sharding, ListingShowsEveryCaseWhateverTheShard) {
  // The -q form prints the names alone, without a closing line of totals, so the expected text is
  // just one line per case.
  const test_support::ProcessResult result = run_check({"--list", "-q"}, shard(1, 2));
  EXPECT_EQ(result.status, 0);
  std::string expected;
  for (const std::string& name : kAllCases)
    expected += name + ": test\n";
  EXPECT_EQ(result.out, expected);
}

TEST(Sharding, StatusFileIsTouchedOnlyByAShardedRun) {
  const test_support::TempDir dir;
  const std::filesystem::path status = dir.path() / "status";

  // All three runs share one path, and the unsharded run has to come first: once a sharded run has
  // made the file, its absence can no longer be checked.
  EXPECT_EQ(run_check({}, {{"TEST_SHARD_STATUS_FILE", status.string()}}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(status));

  Env env = shard(0, 2);
  env["TEST_SHARD_STATUS_FILE"] = status.string();
  EXPECT_EQ(run_check({}, env).status, 0);
  EXPECT_TRUE(std::filesystem::exists(status));

  // Touching keeps what the runner may have written.
  dir.write("status", "kept");
  EXPECT_EQ(run_check({}, env).status, 0);
  EXPECT_EQ(read_file(status), "kept");
}

TEST(Sharding, XmlOutputFileGetsAJunitDocumentBesideTheUsualReport) {
  const test_support::TempDir dir;
  const std::filesystem::path xml = dir.path() / "report.xml";
  dir.write("report.xml", "stale content that must go");

  // The run without the variable is the yardstick: writing the XML file may not change a byte of
  // standard output apart from the duration. One thread keeps both reports in the same order.
  const test_support::ProcessResult plain = run_check({"--test-threads", "1"});
  const test_support::ProcessResult result =
      run_check({"--test-threads", "1"}, {{"XML_OUTPUT_FILE", xml.string()}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(test_support::mask_duration(result.out), test_support::mask_duration(plain.out));
  // The root and its only suite carry the same totals, so one text serves both elements.
  const std::string counts = R"( tests="5" failures="0" errors="0" skipped="0" time="{t}">)";
  std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      R"(<testsuites name="vorn-elf-check")" +
      counts + "\n" + R"(<testsuite name="vorn-elf-check")" + counts + "\n";
  // Each entry names where its case is written.
  const std::map<std::string, int> lines = {
      {"tests::applies_ostrel_fields", 156},
      {"tests::instruction_fields_preserve_opcodes_and_reject_invalid_relocations", 168},
      {"tests::local_include_changes_invalidate_kernel_sources", 135},
      {"tests::run_relocation_is_image_relative", 210},
      {"tests::section_alignment_uses_absolute_image_address", 218}};
  for (const std::string& name : kAllCases) {
    // The first 7 characters are `tests::`, which the document gives as the classname instead, so
    // `tests::applies_ostrel_fields` becomes name="applies_ostrel_fields". at() throws for a case
    // with no entry in `lines`, so a new case needs its line number there, and moving a case in
    // its source means updating it.
    expected += R"(<testcase classname="tests" name=")" + name.substr(7) +
                R"(" file="crates/vorn-elf/src/lib.cpp" line=")" + std::to_string(lines.at(name)) +
                R"(" time="{t}"/>)" + "\n";
  }
  expected += "</testsuite>\n</testsuites>\n";
  // Times differ between runs and are masked. Everything else is compared from first to last byte,
  // so any remainder of the stale content would fail here.
  EXPECT_EQ(std::regex_replace(read_file(xml), std::regex(R"(time="[0-9.]+")"), R"(time="{t}")"), expected);
}

TEST(Sharding, EachShardWritesItsShareToItsXmlFile) {
  const test_support::TempDir dir;
  Env env = shard(1, 2);
  // Every shard writes a complete document that replaces what the file held, so shards need a path
  // each.
  env["XML_OUTPUT_FILE"] = (dir.path() / "shard-1.xml").string();
  ASSERT_EQ(run_check({}, env).status, 0);
  const std::string document = read_file(dir.path() / "shard-1.xml");
  // Shard 1 of 2 holds sorted positions 1 and 3: two cases, with run_relocation_is_image_relative
  // at 3 among them and applies_ostrel_fields at 0 left to the other shard.
  EXPECT_NE(document.find(R"(tests="2" failures="0" errors="0" skipped="0")"), std::string::npos) << document;
  EXPECT_NE(document.find(R"(name="run_relocation_is_image_relative")"), std::string::npos) << document;
  EXPECT_EQ(document.find(R"(name="applies_ostrel_fields")"), std::string::npos) << document;
}

TEST(Sharding, ListingWritesNoXmlFile) {
  const test_support::TempDir dir;
  const std::filesystem::path xml = dir.path() / "report.xml";
  EXPECT_EQ(run_check({"--list"}, {{"XML_OUTPUT_FILE", xml.string()}}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(xml));
}

// One bad environment and the exact text, line end included, that standard error must hold for it.
struct Refusal {
  Env env;
  std::string error;
};

TEST(Sharding, BadSettingsAreRefusedBeforeAnyCaseRuns) {
  // Missing folders are made; a folder that is a file cannot be.
  const std::string not_a_dir = "/dev/null";
  // The groups are a total that is no positive number, an index outside 0 to total - 1, one of the
  // pair without the other, and files that cannot be made. The twenty-digit index does not fit in
  // 64 bits, so it must be refused as written rather than wrapped to a small number that might
  // pass.
  const std::vector<Refusal> refusals = {
      {{{"TEST_TOTAL_SHARDS", "two"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `two`, should be a positive integer\n"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is `0`, should be a positive integer\n"},
      {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       "error: TEST_TOTAL_SHARDS is ``, should be a positive integer\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "error: TEST_SHARD_INDEX is `2`, should be an integer below TEST_TOTAL_SHARDS (2)\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "-1"}},
       "error: TEST_SHARD_INDEX is `-1`, should be an integer below TEST_TOTAL_SHARDS (2)\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "99999999999999999999"}},
       "error: TEST_SHARD_INDEX is `99999999999999999999`, should be an integer below TEST_TOTAL_SHARDS "
       "(2)\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}}, "error: TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not\n"},
      {{{"TEST_SHARD_INDEX", "0"}}, "error: TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}, {"TEST_SHARD_STATUS_FILE", not_a_dir + "/s"}},
       "error: cannot create TEST_SHARD_STATUS_FILE `/dev/null/s`: Not a directory (os error 20)\n"},
      {{{"XML_OUTPUT_FILE", not_a_dir + "/r.xml"}},
       "error: cannot create XML_OUTPUT_FILE `/dev/null/r.xml`: Not a directory (os error 20)\n"},
  };
  for (const Refusal& refusal : refusals) {
    const test_support::ProcessResult result = run_check({}, refusal.env);
    // A run with failing cases exits with 101 as well, so the status alone would not tell a
    // refusal from a failure; the empty standard output shows that not even the `running` line was
    // reached.
    EXPECT_EQ(result.status, 101) << refusal.error;
    EXPECT_EQ(result.err, refusal.error);
    EXPECT_EQ(result.out, "") << refusal.error;
  }
}

}  // namespace
