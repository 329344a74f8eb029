// The executables under hostile process conditions: standard descriptors
// closed, full, opened the wrong way round or never ending, a removed working
// directory, few descriptors, an unusable temporary directory and a huge
// argument vector. Each fault is set up by a shell in front of the program, and
// the program must still end with the right status, without a signal or a
// hang, and with whatever report it can still deliver unchanged.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "executables.hpp"
#include "test_support.hpp"

namespace {

using test_support::kElfCheck;
using test_support::kFixture;

// Exit status of `timeout` when it had to stop the program.
constexpr int kTimedOut = 124;

enum class Program { ElfCheck, Fixture };

enum class Out {
  AsUsual,   // what the same command prints with nothing broken
  Nothing,   // no report at all
  Contains,  // every one of `lines` appears
};

struct Fault {
  const char* name;
  const char* setup;  // shell commands run before the program; $FAULT_DIR is a fresh directory
  Program program;
  std::vector<std::string> args;
  int status;
  Out out;
  std::optional<std::string> err;  // the whole standard error, where it is still captured
  std::vector<std::string> lines = {};
};

constexpr const char* kStdinClosed = "exec 0<&-";
constexpr const char* kStdinNeverEnds = "mkfifo \"$FAULT_DIR/pipe\" && exec 0<>\"$FAULT_DIR/pipe\"";
constexpr const char* kStderrClosed = "exec 2>&-";
constexpr const char* kStderrFull = "exec 2>/dev/full";
constexpr const char* kStderrReadOnly = "exec 2</dev/null";
constexpr const char* kStdoutClosed = "exec 1>&-";
constexpr const char* kStdoutFull = "exec 1>/dev/full";
constexpr const char* kStdoutReadOnly = "exec 1</dev/null";
constexpr const char* kAllClosed = "exec 0<&- 1>&- 2>&-";

const std::vector<std::string> kSerial = {"--test-threads=1"};
const std::vector<std::string> kRefused = {"--test-threads", "0"};
const std::vector<std::string> kFailing = {"--test-threads=1", "--exact", "tests::fails_by_check",
                                           "tests::prints_and_fails", "tests::passes"};
const std::vector<std::string> kFailingUncaptured = {"--test-threads=1", "--no-capture", "--exact",
                                                     "tests::prints_and_fails"};
const std::string kRefusal = "error: argument for --test-threads must not be 0\n";

std::vector<std::string> many_filters() {
  std::vector<std::string> args = {"--exact", "tests::run_relocation_is_image_relative"};
  for (int index = 0; index < 20000; ++index)
    args.push_back("tests::no_such_case_" + std::to_string(index));
  return args;
}

const Fault kFaults[] = {
    // Standard input is never read, whatever it is.
    {"StdinClosed", kStdinClosed, Program::ElfCheck, kSerial, 0, Out::AsUsual, ""},
    {"StdinNeverEnds", kStdinNeverEnds, Program::ElfCheck, kSerial, 0, Out::AsUsual, ""},
    {"StdinClosedFailingRun", kStdinClosed, Program::Fixture, kFailing, 101, Out::AsUsual, ""},

    // Standard error lost: reports on standard output are unchanged, and every
    // refusal and abort still ends with 101 instead of a signal.
    {"StderrClosedPassingRun", kStderrClosed, Program::ElfCheck, kSerial, 0, Out::AsUsual, std::nullopt},
    {"StderrClosedFailingRun", kStderrClosed, Program::Fixture, kFailing, 101, Out::AsUsual, std::nullopt},
    {"StderrClosedUncapturedFailure", kStderrClosed, Program::Fixture, kFailingUncaptured, 101, Out::AsUsual,
     std::nullopt},
    {"StderrClosedRefusal", kStderrClosed, Program::ElfCheck, kRefused, 101, Out::Nothing, std::nullopt},
    {"StderrClosedBadArgument",
     kStderrClosed,
     Program::ElfCheck,
     {"bad\xff"},
     101,
     Out::Nothing,
     std::nullopt},
    {"StderrFullRefusal", kStderrFull, Program::ElfCheck, kRefused, 101, Out::Nothing, std::nullopt},
    {"StderrFullPassingRun", kStderrFull, Program::ElfCheck, kSerial, 0, Out::AsUsual, std::nullopt},
    {"StderrReadOnlyRefusal", kStderrReadOnly, Program::ElfCheck, kRefused, 101, Out::Nothing, std::nullopt},

    // Standard output lost or unwritable while standard error still works.
    {"StdoutClosedRefusal", kStdoutClosed, Program::ElfCheck, kRefused, 101, Out::Nothing, kRefusal},
    {"StdoutClosedFailingRun", kStdoutClosed, Program::Fixture, kFailing, 101, Out::Nothing, ""},
    {"StdoutClosedHelp", kStdoutClosed, Program::ElfCheck, {"--help"}, 0, Out::Nothing, ""},
    {"StdoutFullHelp",
     kStdoutFull,
     Program::ElfCheck,
     {"--help"},
     101,
     Out::Nothing,
     "error: No space left on device (os error 28)\n"},
    {"StdoutReadOnlyRun", kStdoutReadOnly, Program::ElfCheck, kSerial, 101, Out::Nothing,
     "error: Bad file descriptor (os error 9)\n"},
    {"StdoutReadOnlyListing",
     kStdoutReadOnly,
     Program::ElfCheck,
     {"--list"},
     101,
     Out::Nothing,
     "error: io error when listing tests: OsError { code: 9, message: \"Bad file descriptor\" }\n"},

    // Nothing at all to talk to: only the status tells.
    {"AllClosedPassingRun", kAllClosed, Program::ElfCheck, {}, 0, Out::Nothing, std::nullopt},
    {"AllClosedFailingRun", kAllClosed, Program::Fixture, kFailing, 101, Out::Nothing, std::nullopt},
    {"AllClosedRefusal", kAllClosed, Program::ElfCheck, kRefused, 101, Out::Nothing, std::nullopt},

    // The process's surroundings.
    {"WorkingDirectoryRemoved",
     "mkdir \"$FAULT_DIR/cwd\" && cd \"$FAULT_DIR/cwd\" && rmdir \"$FAULT_DIR/cwd\"", Program::ElfCheck,
     kSerial, 0, Out::AsUsual, ""},
    {"FewDescriptors", "ulimit -n 8", Program::ElfCheck, kSerial, 0, Out::AsUsual, ""},
    {"TemporaryDirectoryIsAFile",
     ": >\"$FAULT_DIR/file\" && export TMPDIR=\"$FAULT_DIR/file\"",
     Program::ElfCheck,
     kSerial,
     101,
     Out::Contains,
     "",
     {"test tests::local_include_changes_invalidate_kernel_sources ... FAILED\n",
      "---- tests::local_include_changes_invalidate_kernel_sources stdout ----\n",
      "test result: FAILED. 4 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out;"}},
    {"TwentyThousandFilters",
     "",
     Program::ElfCheck,
     many_filters(),
     0,
     Out::Contains,
     "",
     {"\nrunning 1 test\n", "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out;"}},
};

// Settings from the developer's shell must not change the reports; the
// faults set TMPDIR themselves where they need it.
test_support::ProcessOptions hermetic() {
  return test_support::hermetic_options({{"TMPDIR", std::nullopt}});
}

class HarnessFaults : public testing::TestWithParam<Fault> {};

TEST_P(HarnessFaults, EndsWithItsStatusAndKeepsWhatItCanReport) {
  const Fault& fault = GetParam();
  const std::string& program = fault.program == Program::ElfCheck ? kElfCheck : kFixture;
  if (program.empty())
    GTEST_SKIP() << "the harness fixture is not built";

  test_support::TempDir dir;
  test_support::ProcessOptions options = hermetic();
  options.env["FAULT_DIR"] = dir.path().string();
  std::vector<std::string> argv = {
      "/bin/sh", "-c", std::string(fault.setup) + "\nexec timeout -k 5 120 \"$@\"", "sh", program};
  argv.insert(argv.end(), fault.args.begin(), fault.args.end());
  const test_support::ProcessResult result = test_support::run_process(argv, options);

  ASSERT_NE(result.status, kTimedOut) << "the program hung";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, fault.status) << result.err;
  const std::string out = test_support::mask_duration(result.out);
  switch (fault.out) {
    case Out::AsUsual: {
      std::vector<std::string> plain = {program};
      plain.insert(plain.end(), fault.args.begin(), fault.args.end());
      const test_support::ProcessResult usual = test_support::run_process(plain, hermetic());
      ASSERT_EQ(usual.status, fault.status);
      EXPECT_EQ(out, test_support::mask_duration(usual.out));
      break;
    }
    case Out::Nothing:
      EXPECT_EQ(out, "");
      break;
    case Out::Contains:
      for (const std::string& line : fault.lines) {
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << out;
      }
      break;
  }
  if (fault.err) {
    EXPECT_EQ(result.err, *fault.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, HarnessFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
