// Cases that die of fatal signals, as a user meets them: the dying case is
// named with its signal on standard error, its captured output is kept where
// the chosen report format allows free text, and the process still ends by
// the signal itself.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "executables.hpp"
#include "json_records.hpp"
#include "test_support.hpp"

namespace {

using test_support::kCrashFixture;
const std::string kAboutToCrash = "about to crash\n";

// The sanitizer runtimes install fault handlers of their own, and the harness
// leaves a signal that already has a handler to it; switched off here, the
// harness's reports run under the sanitizers too.
std::string with_signals_left_to_the_program(const char* variable) {
  std::string options;
  if (const char* inherited = std::getenv(variable))
    options = std::string(inherited) + ":";
  return options + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

test_support::ProcessResult run(const std::string& program, std::vector<std::string> args,
                                std::map<std::string, std::optional<std::string>> env = {}) {
  env.emplace("VORN_CHECK_UNSTABLE", "1");
  env.emplace("ASAN_OPTIONS", with_signals_left_to_the_program("ASAN_OPTIONS"));
  env.emplace("TSAN_OPTIONS", with_signals_left_to_the_program("TSAN_OPTIONS"));
  args.insert(args.begin(), program);
  return test_support::run_process(args, test_support::hermetic_options(std::move(env)));
}

// Stack addresses differ from run to run; a null address stays as it is.
std::string mask_addresses(const std::string& text) {
  static const std::regex address("0x[0-9a-f]{5,}");
  return std::regex_replace(text, address, "{address}");
}

class CrashReports : public testing::Test {
 protected:
  // Dozens of deliberate crashes must not each leave a core dump behind.
  static void SetUpTestSuite() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
      limit.rlim_cur = 0;
      ::setrlimit(RLIMIT_CORE, &limit);
    }
  }
};

struct Fault {
  const char* name;  // the case's name without "tests::"
  const char* what;  // the fault in the reliability report
  int signal;
  const char* report;  // the runtime's report after "thread '{case}' "
};

constexpr Fault kFaults[] = {
    {"crash_abort", "abort()", SIGABRT, "failed with signal SIGABRT (aborted)"},
    {"crash_divide_by_zero", "division by zero", SIGFPE,
     "failed with signal SIGFPE (integer divide by zero)"},
    {"crash_null_dereference", "null dereference", SIGSEGV,
     "failed with signal SIGSEGV (segmentation fault) at address 0x0"},
    {"crash_stack_overflow", "stack overflow", SIGSEGV,
     "has overflowed its stack (signal SIGSEGV at address {address})"},
};

// Where the case crashes: on its own thread, or on a thread it starts and
// joins (FIXTURE_CRASH_THREAD), each of which must report under the case's name.
struct ThreadKind {
  const char* label;
  std::optional<std::string> fixture_setting;
};

const ThreadKind kCaseThread{"case thread", std::nullopt};
const ThreadKind kThreadKinds[] = {
    kCaseThread,
    {"check_harness::start_thread", "helper"},
    {"std::thread", "std-thread"},
};

struct Setting {
  std::string format;
  ThreadKind thread;
  bool capture;
  int threads;
};

struct Expected {
  std::string out;
  std::string err;
};

// At two threads a second case is still running when the crash comes, so the
// report must not let it in. Under json and junit the captured output goes to
// standard error, so that standard output keeps only records or the document.
Expected expected_for(const Fault& fault, const Setting& setting) {
  const std::string name = std::string("tests::") + fault.name;
  const std::string report = "thread '" + name + "' " + fault.report + "\n";
  const bool serial = setting.threads == 1;
  const bool machine_readable = setting.format == "json" || setting.format == "junit";
  std::string out;
  if (setting.format == "json") {
    out = serial ? "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
                 : "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
                   "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"tests::busy_elsewhere\" }\n";
    out += "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + name + "\" }\n";
  } else if (setting.format == "junit") {
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  } else {
    out = serial ? "\nrunning 1 test\n" : "\nrunning 2 tests\n";
    if (setting.format == "pretty" && serial)
      out += "test " + name + " ... ";
  }
  // Uncaptured, the output went out as it was printed, before the crash.
  if (!setting.capture || !machine_readable)
    out += kAboutToCrash;
  return {out, (setting.capture && machine_readable ? kAboutToCrash : "") + report};
}

std::vector<std::string> arguments_for(const Fault& fault, const Setting& setting) {
  std::vector<std::string> args = {"-Zunstable-options", "--format", setting.format,
                                   "--test-threads=" + std::to_string(setting.threads), "--exact"};
  if (!setting.capture)
    args.push_back("--nocapture");
  if (setting.threads > 1)
    args.push_back("tests::busy_elsewhere");
  args.push_back(std::string("tests::") + fault.name);
  return args;
}

class EveryFault : public CrashReports, public testing::WithParamInterface<Fault> {};

TEST_P(EveryFault, IsReportedInEveryFormatOnEveryThread) {
  const Fault& fault = GetParam();
  for (const char* format : {"pretty", "terse", "json", "junit"}) {
    for (const ThreadKind& thread : kThreadKinds) {
      for (const bool capture : {true, false}) {
        for (const int threads : {1, 2}) {
          const Setting setting{format, thread, capture, threads};
          SCOPED_TRACE(testing::Message()
                       << format << ", " << thread.label << (capture ? ", captured" : ", --nocapture")
                       << ", threads " << threads);
          const auto result = run(kCrashFixture, arguments_for(fault, setting),
                                  {{"FIXTURE_CRASH_THREAD", thread.fixture_setting}});
          EXPECT_EQ(result.signal, fault.signal);
          const Expected expected = expected_for(fault, setting);
          EXPECT_EQ(mask_addresses(result.out), expected.out);
          EXPECT_EQ(mask_addresses(result.err), expected.err);
          // What a user meets by default, for the reliability report.
          if (format == std::string_view("pretty") && capture && threads == 1) {
            const std::string row = std::string("crash ") + fault.what + " on " + thread.label;
            RecordProperty(row + " printed", mask_addresses(result.err));
            RecordProperty(row + " signal", result.signal);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CrashReports, EveryFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

// With the opt-out the harness leaves the streams alone, so capture is off as
// with --nocapture, and a crash on the case's thread is still reported by name.
TEST_F(CrashReports, OptOutOfInterpositionStillNamesTheCase) {
  const Fault& fault = kFaults[2];
  const auto result = run(kCrashFixture, arguments_for(fault, {"pretty", kCaseThread, true, 1}),
                          {{"VORN_CHECK_NO_INTERPOSE", "1"}});
  const Expected expected = expected_for(fault, {"pretty", kCaseThread, false, 1});
  EXPECT_EQ(result.signal, fault.signal);
  EXPECT_EQ(mask_addresses(result.out), expected.out);
  EXPECT_EQ(mask_addresses(result.err), expected.err);
}

// What a JSON consumer reads: whole records, each on its line, the dying
// case started and never finished; its output and the report on standard error.
TEST_F(CrashReports, JsonStreamStaysWholeRecords) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    const Fault& fault = kFaults[2];
    const auto result = run(kCrashFixture, arguments_for(fault, {"json", kCaseThread, true, threads}));
    const std::vector<nlohmann::json> records = test_support::parse_records(result.out);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()["name"], "tests::crash_null_dereference");
    EXPECT_EQ(records.back()["event"], "started");
    EXPECT_TRUE(result.err.starts_with(kAboutToCrash)) << result.err;
  }
}

// The crash comes inside the capture's own write, with its lock held by the
// dying thread: the report goes out without the output instead of waiting.
TEST_F(CrashReports, CaptureLockedByTheDyingThreadIsSkipped) {
  const auto result = run(kCrashFixture, {"--test-threads=1", "--exact", "tests::crash_while_capturing"});
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_EQ(result.out, "\nrunning 1 test\ntest tests::crash_while_capturing ... ");
  EXPECT_EQ(result.err,
            "thread 'tests::crash_while_capturing' failed with signal SIGSEGV (segmentation fault) at "
            "address 0x10\n"
            "note: the captured output is not shown: its buffer was locked when the thread failed\n");
}

TEST_F(CrashReports, SentSignalIsReportedWithoutAnAddress) {
  const auto result = run(kCrashFixture, {"--test-threads=2", "--exact", "tests::sends_segv"});
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_EQ(result.out, "\nrunning 1 test\n" + kAboutToCrash);
  EXPECT_EQ(result.err, "thread 'tests::sends_segv' failed with signal SIGSEGV (segmentation fault)\n");
}

// Ignored at start-up, SIGSEGV stays harmless when sent; a real fault still
// ends the process, as the kernel would end it anyway, and is reported.
TEST_F(CrashReports, IgnoredSignalStaysIgnoredButAFaultIsReported) {
  const auto sent = run(kCrashFixture, {"--test-threads=1", "--exact", "tests::sends_segv"},
                        {{"FIXTURE_AT_START", "ignore-segv"}});
  EXPECT_EQ(sent.status, 0);
  EXPECT_NE(sent.out.find("test tests::sends_segv ... ok\n"), std::string::npos) << sent.out;

  const auto fault = run(kCrashFixture, {"--test-threads=1", "--exact", "tests::crash_null_dereference"},
                         {{"FIXTURE_AT_START", "ignore-segv"}});
  EXPECT_EQ(fault.signal, SIGSEGV);
  EXPECT_EQ(
      fault.err,
      "thread 'tests::crash_null_dereference' failed with signal SIGSEGV (segmentation fault) at address "
      "0x0\n");
}

// A handler in place before the runtime starts, or installed by a case, is
// the program's own business and is left to run.
TEST_F(CrashReports, OwnHandlersAreKept) {
  const auto at_start = run(kCrashFixture, {"--test-threads=1", "--exact", "tests::crash_null_dereference"},
                            {{"FIXTURE_AT_START", "segv-handler"}});
  const auto in_case = run(kCrashFixture, {"--test-threads=1", "--exact", "tests::handles_its_own_segv"});
  for (const auto& result : {at_start, in_case}) {
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, "the program's own handler ran\n");
  }
}

// A case that blocks the fatal signals (by a call, or by leaving a handler
// with a jump) or turns off its alternate signal stack, and passes, leaves a
// reused worker unable to report the next case's crash unless each case
// starts with the set-up a new thread would have. With one thread the
// crashing case runs next, on the same worker.
TEST_F(CrashReports, ACaseThatBlindsItsThreadDoesNotBlindTheNext) {
  struct Row {
    const char* first;
    const Fault& crash;
  };
  const Row rows[] = {
      {"tests::blocks_fatal_signals", kFaults[2]},
      {"tests::blocks_fatal_signals", kFaults[1]},
      {"tests::crash_abort", kFaults[0]},  // no blinding case: the same report as alone
      {"tests::blocks_fatal_signals_with_sigprocmask", kFaults[2]},
      {"tests::blinds_by_jumping_out_of_a_handler", kFaults[2]},
      {"tests::blinds_by_dropping_its_signal_stack", kFaults[3]},
  };
  for (const Row& row : rows) {
    const std::string crashing = std::string("tests::") + row.crash.name;
    SCOPED_TRACE(std::string(row.first) + " then " + crashing);
    // The run order is the registry's: ascending names.
    const bool blinding_first = std::string_view(row.first) < crashing;
    EXPECT_TRUE(blinding_first || row.first == crashing) << "the crash would run first";
    std::vector<std::string> args{"--test-threads=1", "--exact", crashing};
    if (row.first != crashing)
      args.emplace_back(row.first);
    const auto result = run(kCrashFixture, args);
    EXPECT_EQ(result.signal, row.crash.signal);
    EXPECT_EQ(mask_addresses(result.err), "thread '" + crashing + "' " + row.crash.report + "\n");
    EXPECT_TRUE(result.out.ends_with("test " + crashing + " ... " + kAboutToCrash)) << result.out;
    const std::string first_result = std::string("test ") + row.first + " ... ok\n";
    if (blinding_first && row.first != crashing) {
      EXPECT_TRUE(result.out.starts_with("\nrunning 2 tests\n" + first_result)) << result.out;
    }
  }
}

}  // namespace
