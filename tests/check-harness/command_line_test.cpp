// The harness's command line: syntax, the experimental gate, the order in
// which refusals win, the environment settings and the help text.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/option_table.hpp"

namespace check_harness {
namespace {

// An environment that records which settings were looked up, in order.
struct FakeEnv {
  // The transparent comparator std::less<> lets find() take the string_view that the lookup
  // receives, with no temporary std::string. An absent key stands for an unset setting, which
  // differs from a key holding an empty string.
  std::map<std::string, std::string, std::less<>> values;
  // Mutable because lookup() is const and most tests hold the environment as const, yet each query
  // has to leave a trace here. Entries pile up over the object's lifetime, so a test that compares
  // them exactly needs a fresh FakeEnv.
  mutable std::vector<std::string> reads;

  // The returned function captures this, not a copy of the map. The FakeEnv must therefore outlive
  // every call made through it; a temporary is enough only while the full expression that created
  // it is still running.
  EnvLookup lookup() const {
    return [this](std::string_view name) -> std::optional<std::string> {
      // Recorded before the search, so a query for an unset name counts as a read too. The tests
      // on which settings are consulted depend on that.
      reads.emplace_back(name);
      auto found = values.find(name);
      if (found == values.end())
        return std::nullopt;
      // Returns a copy of the stored text, so the caller's value does not depend on the map
      // afterwards.
      return found->second;
    };
  }
};

// A fresh environment holding the setting that unlocks experimental switches.
FakeEnv unlocked() {
  // The first braces fill values and the second leave reads empty. Holding this setting is only
  // half of the gate: the command line must also carry -Z unstable-options, or experimental
  // switches are still refused.
  return FakeEnv{{{"VORN_CHECK_UNSTABLE", "1"}}, {}};
}

// Runs the parser the way most tests need it. The default environment is empty and therefore
// locked. args is taken by value, so adding the program name leaves the caller's vector as it was.
ParseResult parse(std::vector<std::string> args, const FakeEnv& env = {}) {
  // The parser expects the program path as its first element. Without it the first real argument
  // of each test would be taken for the path.
  args.insert(args.begin(), "vorn-elf-check");
  return parse_command_line(args, env.lookup());
}

// The text of whatever `result` is, for readable failure messages.
std::string describe(const ParseResult& result) {
  // ParseResult holds exactly one alternative, so the order of these checks does not affect the
  // answer. The prefixes matter: "refused: " is for a bad command line and "aborted: " for a bad
  // environment setting, so a test comparing the text also checks which kind of failure occurred.
  if (auto* error = std::get_if<CommandLineError>(&result))
    return "refused: " + error->message;
  if (auto* abort = std::get_if<SettingAbort>(&result))
    return "aborted: " + abort->message;
  if (std::holds_alternative<HelpRequested>(result))
    return "help";
  // Only RunOptions is left here. Its contents are not described, so tests that care about fields
  // go through options_of().
  return "options";
}

// Unwraps a successful parse. On any other outcome it records a failure with the actual text and
// hands back default options, so the calling test keeps running and may report further mismatches
// that merely follow from the first.
RunOptions options_of(const ParseResult& result) {
  if (auto* options = std::get_if<RunOptions>(&result))
    return *options;
  // ADD_FAILURE is used because the fatal ASSERT macros return without a value and so cannot
  // appear in a function that returns RunOptions.
  ADD_FAILURE() << "expected run options, got " << describe(result);
  return {};
}

// One row of the refusal tables: the arguments without the program name, and the expected message
// without the "refused: " prefix, which the test body adds.
struct RefusalCase {
  std::vector<std::string> args;
  std::string message;
  // Last and defaulted, so that rows for a locked environment can leave it out. Rows that must get
  // past the gate step set it to true.
  bool unlocked = false;
};

// googletest finds this overload by argument-dependent lookup and uses it to show a row's
// arguments. It has to stay in the same namespace as RefusalCase, or the parameter would be
// printed some other way.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  for (const auto& arg : c.args)
    *out << arg << ' ';
  if (c.unlocked)
    *out << "(unlocked)";
}

// An empty fixture that only carries the parameter. The Syntax, Gate, Values and FirstRefusalWins
// tables all feed the single test body below, so a new refusal needs just a new row.
class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, IsReportedWithItsMessage) {
  const RefusalCase& c = GetParam();
  // Both branches yield a temporary FakeEnv that lives until the end of this statement, long
  // enough for the parser to call the lookup that points into it.
  const ParseResult result = parse(c.args, c.unlocked ? unlocked() : FakeEnv{});
  // The whole text is compared, so a changed space or quote in a message fails. The prefix also
  // rules out an abort or a help result that happens to carry similar words.
  EXPECT_EQ(describe(result), "refused: " + c.message);
}

// These rows run in a locked environment and are settled by syntax alone. In "--=x" the equals
// sign right after the dashes belongs to the name, giving '=x'. "-qx" accepts q and then stops at
// x; "-help" likewise accepts h and stops at e. The bytes c3 a9 form one UTF-8 character and are
// reported whole. -h and --help count as the same option, so giving both is a repeat.
INSTANTIATE_TEST_SUITE_P(
    Syntax, Refusal,
    ::testing::Values(RefusalCase{{"--frobnicate"}, "Unrecognized option: 'frobnicate'"},
                      RefusalCase{{"--frob=1"}, "Unrecognized option: 'frob'"},
                      RefusalCase{{"--=x"}, "Unrecognized option: '=x'"},
                      RefusalCase{{"-x"}, "Unrecognized option: 'x'"},
                      RefusalCase{{"-qx"}, "Unrecognized option: 'x'"},
                      RefusalCase{{"-q\xc3\xa9"}, "Unrecognized option: '\xc3\xa9'"},
                      RefusalCase{{"-help"}, "Unrecognized option: 'e'"},
                      RefusalCase{{"--Help"}, "Unrecognized option: 'Help'"},
                      RefusalCase{{"--logfile"}, "Argument to option 'logfile' missing"},
                      RefusalCase{{"--list", "-Z"}, "Argument to option 'Z' missing"},
                      RefusalCase{{"--list", "--list"}, "Option 'list' given more than once"},
                      RefusalCase{{"-h", "--help"}, "Option 'help' given more than once"},
                      RefusalCase{{"-qq"}, "Option 'q' given more than once"},
                      RefusalCase{{"--test-threads=1", "--test-threads", "2"},
                                  "Option 'test-threads' given more than once"},
                      RefusalCase{{"--list=yes"}, "Option 'list' does not take an argument"},
                      RefusalCase{{"--help=1"}, "Option 'help' does not take an argument"},
                      // A syntax error wins even over a help request that comes first.
                      RefusalCase{{"--help", "--bogus"}, "Unrecognized option: 'bogus'"},
                      RefusalCase{{"--bogus", "--help"}, "Unrecognized option: 'bogus'"}));

// In a locked environment -Z is refused whatever its value, so even "unstable-options" fails. Once
// unlocked, the value must match exactly: a trailing space is enough for "Unrecognized option to
// `Z`". The remaining rows omit -Z and expect the name of the switch, or of the format for json
// and junit.
INSTANTIATE_TEST_SUITE_P(
    Gate, Refusal,
    ::testing::Values(
        RefusalCase{{"-Z", "unstable-options"}, "the option `Z` is only accepted on the nightly compiler"},
        RefusalCase{{"-Z", "foo"}, "the option `Z` is only accepted on the nightly compiler"},
        RefusalCase{{"-Zfoo"}, "Unrecognized option to `Z`", true},
        RefusalCase{{"-Z", "unstable-options "}, "Unrecognized option to `Z`", true},
        RefusalCase{{"--force-run-in-process"},
                    "The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z "
                    "unstable-options"},
        RefusalCase{{"--exclude-should-panic"},
                    "The \"exclude-should-panic\" flag is only accepted on the nightly compiler with -Z "
                    "unstable-options"},
        RefusalCase{
            {"--fail-fast"},
            "The \"fail-fast\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{
            {"--report-time"},
            "The \"report-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{
            {"--ensure-time"},
            "The \"ensure-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{{"--shuffle"},
                    "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{{"--shuffle-seed", "1"},
                    "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
                    "unstable-options"},
        RefusalCase{{"--format", "json"},
                    "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{
            {"--format=junit"},
            "The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options"}));

// A leading plus sign is accepted, so "+0" parses and is then refused as zero, while "+" alone has
// no digit. 18446744073709551616 is 2^64, one more than 64 bits hold. "99999999999999999999x"
// overflows at its twentieth digit, before the x is reached, so the size is reported and not the
// letter. The --shuffle-seed rows are unlocked because the gate would otherwise refuse them before
// the value is parsed.
INSTANTIATE_TEST_SUITE_P(
    Values, Refusal,
    ::testing::Values(
        RefusalCase{{"--ignored", "--include-ignored"},
                    "the options --include-ignored and --ignored are mutually exclusive"},
        RefusalCase{{"--test-threads", "0"}, "argument for --test-threads must not be 0"},
        RefusalCase{{"--test-threads", "+0"}, "argument for --test-threads must not be 0"},
        RefusalCase{
            {"--test-threads="},
            "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
            "string)"},
        RefusalCase{
            {"--test-threads", "two"},
            "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        RefusalCase{
            {"--test-threads", "-1"},
            "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        RefusalCase{
            {"--test-threads", "+"},
            "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        RefusalCase{
            {"--test-threads", " 4"},
            "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        RefusalCase{
            {"--test-threads", "18446744073709551616"},
            "argument for --test-threads must be a number > 0 (error: number too large to fit in target "
            "type)"},
        RefusalCase{
            {"--test-threads", "99999999999999999999x"},
            "argument for --test-threads must be a number > 0 (error: number too large to fit in target "
            "type)"},
        RefusalCase{{"-Zunstable-options", "--shuffle-seed", "seed"},
                    "argument for --shuffle-seed must be a number (error: invalid digit found in string)",
                    true},
        RefusalCase{
            {"-Zunstable-options", "--shuffle-seed="},
            "argument for --shuffle-seed must be a number (error: cannot parse integer from empty string)",
            true},
        RefusalCase{
            {"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
            "argument for --shuffle-seed must be a number (error: number too large to fit in target type)",
            true},
        RefusalCase{{"--color=blue"}, "argument for --color must be auto, always, or never (was blue)"},
        RefusalCase{{"--color", "Always"},
                    "argument for --color must be auto, always, or never (was Always)"},
        RefusalCase{{"--format", "xml"},
                    "argument for --format must be pretty, terse, json or junit (was xml)"},
        RefusalCase{{"--format="}, "argument for --format must be pretty, terse, json or junit (was )"}));

// Each row holds several problems; the one from the earliest processing step
// must be reported. Dropping it from the next row exposes the following step.
INSTANTIATE_TEST_SUITE_P(
    FirstRefusalWins, Refusal,
    ::testing::Values(
        RefusalCase{{"--shuffle-seed", "1", "--shuffle", "--ensure-time", "--report-time", "--fail-fast",
                     "--exclude-should-panic", "--force-run-in-process"},
                    "The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z "
                    "unstable-options"},
        RefusalCase{{"--shuffle-seed", "1", "--shuffle", "--ensure-time", "--report-time", "--fail-fast",
                     "--exclude-should-panic"},
                    "The \"exclude-should-panic\" flag is only accepted on the nightly compiler with -Z "
                    "unstable-options"},
        RefusalCase{
            {"--shuffle-seed", "1", "--shuffle", "--ensure-time", "--report-time", "--fail-fast"},
            "The \"fail-fast\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{
            {"--shuffle-seed", "1", "--shuffle", "--ensure-time", "--report-time"},
            "The \"report-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{
            {"--shuffle-seed", "1", "--shuffle", "--ensure-time"},
            "The \"ensure-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{{"--shuffle-seed", "1", "--shuffle"},
                    "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
        RefusalCase{{"--format", "json", "--color", "blue", "--test-threads", "0", "--ignored",
                     "--include-ignored", "--shuffle-seed", "1"},
                    "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
                    "unstable-options"},
        RefusalCase{
            {"--format", "json", "--color", "blue", "--test-threads", "0", "--ignored", "--include-ignored"},
            "the options --include-ignored and --ignored are mutually exclusive"},
        RefusalCase{{"--format", "json", "--color", "blue", "--test-threads", "0"},
                    "argument for --test-threads must not be 0"},
        RefusalCase{{"--format", "json", "--color", "blue"},
                    "argument for --color must be auto, always, or never (was blue)"},
        RefusalCase{{"-Z", "foo", "--fail-fast"},
                    "the option `Z` is only accepted on the nightly compiler"}));

// The gate column of the option table and the refusals must agree: every
// experimental option is refused without the gate, every other one accepted.
TEST(CommandLine, GateColumnMatchesTheRefusals) {
  // Supplies an acceptable value for each option that takes one. "terse" is chosen because json
  // and junit are gated themselves. A new value-taking option in the table needs an entry here:
  // at() throws for an unknown key, which fails the test instead of skipping the option.
  const std::map<std::string_view, std::string> values{{"logfile", "run.log"}, {"test-threads", "1"},
                                                       {"skip", "x"},          {"color", "never"},
                                                       {"format", "terse"},    {"shuffle-seed", "1"}};
  // Driving the loop from the table itself means a newly added option is checked without editing
  // this test, apart from its sample value.
  for (const OptionEntry& entry : kOptionTable) {
    // Entries without a long name cannot be spelled with two dashes, and help yields a help
    // result, so neither fits the two outcomes checked below.
    if (entry.long_name.empty() || entry.long_name == "help")
      continue;
    std::vector<std::string> args{"--" + std::string(entry.long_name)};
    // Passed as a separate argument, the form "--color never" and not "--color=never".
    if (entry.takes_value())
      args.push_back(values.at(entry.long_name));
    // The first parse has neither -Z nor the unlocking setting, so the outcome depends only on the
    // entry's gate column.
    const std::string outcome = describe(parse(args));
    if (entry.gate == Gate::Experimental) {
      // The wording follows takes_value(): --shuffle-seed is called an "option" and --shuffle a
      // "flag".
      EXPECT_EQ(outcome, "refused: The \"" + std::string(entry.long_name) + "\" " +
                             (entry.takes_value() ? "option" : "flag") +
                             " is only accepted on the nightly compiler with -Z unstable-options");
      // The same arguments are tried again with both halves of the gate in place. This shows that
      // the refusal came from the gate and not from the option or its sample value.
      args.insert(args.begin(), "-Zunstable-options");
      EXPECT_EQ(describe(parse(args, unlocked())), "options") << entry.long_name;
    } else {
      EXPECT_EQ(outcome, "options") << entry.long_name;
    }
  }
}

// Help beats the gate, value and conflict checks as well as the settings, wherever it stands on
// the line. It does not beat syntax errors, which the Syntax rows cover.
TEST(CommandLine, HelpWinsOverEveryLaterRefusal) {
  // Both values would stop parsing if they were read. The unlocking setting is absent, so "-Z foo"
  // would be refused too if help did not come first.
  const FakeEnv bad_settings{{{"VORN_CHECK_TIME_UNIT", "x"}, {"VORN_CHECK_SHUFFLE_SEED", "x"}}, {}};
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"},
           {"-h", "--test-threads", "0"},
           {"--test-threads", "0", "-h"},
           {"-qh"},
           {"--help", "-Z", "foo"},
           {"--help", "--format", "json", "--ignored", "--include-ignored", "--color=blue"},
           {"--help", "--report-time", "--shuffle-seed", "x"}}) {
    const ParseResult result = parse(args, bad_settings);
    EXPECT_EQ(describe(result), "help") << args.front();
    // The same environment serves every row, so the list staying empty after each one shows that
    // no row so far has read a setting.
    EXPECT_TRUE(bad_settings.reads.empty()) << "a help request reads no setting";
  }
}

// Calls parse_command_line directly because parse() would put its own fixed program name in front.
TEST(CommandLine, HelpTextUsesTheProgramPathAsGiven) {
  const std::vector<std::string> args{"./build/../build/vorn-elf-check", "-h"};
  // The temporary environment lasts until this statement ends, which covers the parse.
  const ParseResult result = parse_command_line(args, FakeEnv{}.lookup());
  // A fatal check, since std::get on the next line would throw if another alternative were held.
  ASSERT_TRUE(std::holds_alternative<HelpRequested>(result));
  // Only the opening is compared, including the unnormalised "..", because the full text is
  // checked by the HelpText test.
  EXPECT_TRUE(std::get<HelpRequested>(result).text.starts_with(
      "Usage: ./build/../build/vorn-elf-check [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

// Pins the value of each field when neither arguments nor settings are given. Other tests rely on
// these defaults when they check a single field.
TEST(CommandLine, NoArgumentsGiveTheDefaults) {
  const RunOptions options = options_of(parse({}));
  EXPECT_FALSE(options.list);
  EXPECT_TRUE(options.filters.empty());
  EXPECT_FALSE(options.exact);
  EXPECT_TRUE(options.skip.empty());
  EXPECT_EQ(options.run_ignored, RunIgnored::No);
  // True by default; only --bench without --test turns it off.
  EXPECT_TRUE(options.run_tests);
  EXPECT_FALSE(options.bench_benchmarks);
  EXPECT_FALSE(options.logfile);
  EXPECT_FALSE(options.nocapture);
  EXPECT_EQ(options.color, ColorChoice::Auto);
  EXPECT_EQ(options.format, OutputFormat::Pretty);
  EXPECT_FALSE(options.show_output);
  // Unset, not a number: the count is chosen later by resolve_concurrency(), which has to be able
  // to tell "not given" from a given value.
  EXPECT_FALSE(options.test_threads);
  EXPECT_FALSE(options.time_options);
  EXPECT_FALSE(options.shuffle);
  EXPECT_FALSE(options.shuffle_seed);
  EXPECT_FALSE(options.fail_fast || options.exclude_should_panic || options.force_run_in_process);
  EXPECT_FALSE(options.allow_unstable);
}

// Reading from the left: "image" is a filter, a lone "-" is a filter too, --skip swallows the
// "--list" after it, and "x" is a filter. The first "--" ends option parsing, so "--list", "-q"
// and even the second "--" become filters.
TEST(CommandLine, FiltersMixWithOptionsAndFollowTheEndMarker) {
  const RunOptions options =
      options_of(parse({"image", "--exact", "-", "--skip", "--list", "x", "--", "--list", "-q", "--"}));
  EXPECT_EQ(options.filters, (std::vector<std::string>{"image", "-", "x", "--list", "-q", "--"}));
  EXPECT_TRUE(options.exact);
  EXPECT_EQ(options.skip, (std::vector<std::string>{"--list"}));  // a value is taken whatever it looks like
  // "--list" appears twice in the arguments, once as the value of --skip and once after the end
  // marker, and neither may switch listing on.
  EXPECT_FALSE(options.list);
  // Likewise the "-q" after the marker must not select the terse format.
  EXPECT_EQ(options.format, OutputFormat::Pretty);
}

// --skip may be repeated, unlike --list or --test-threads, and its words keep their order.
// "--skip=" does supply a value, the empty one, so it is stored and not reported as an absent
// argument.
TEST(CommandLine, SkipAccumulatesIncludingAnEmptyWord) {
  EXPECT_EQ(options_of(parse({"--skip", "relocation", "--skip=alignment", "--skip="})).skip,
            (std::vector<std::string>{"relocation", "alignment", ""}));
}

TEST(CommandLine, QuietSelectsTerseUnlessAFormatIsGiven) {
  EXPECT_EQ(options_of(parse({"-q"})).format, OutputFormat::Terse);
  EXPECT_EQ(options_of(parse({"--quiet"})).format, OutputFormat::Terse);
  // An explicit format replaces the one implied by -q, even when it names the default.
  EXPECT_EQ(options_of(parse({"-q", "--format", "pretty"})).format, OutputFormat::Pretty);
  EXPECT_EQ(options_of(parse({"--format=terse"})).format, OutputFormat::Terse);
  // In a cluster of short options, q takes no value, so reading goes on to Z, which takes the rest
  // of the word, "unstable-options", as its value.
  EXPECT_EQ(options_of(parse({"-qZunstable-options", "--format", "json"}, unlocked())).format,
            OutputFormat::Json);
  EXPECT_EQ(options_of(parse({"-Z", "unstable-options", "--format=junit"}, unlocked())).format,
            OutputFormat::Junit);
}

// Cases run by default. --bench alone switches them off, and adding --test brings them back beside
// the benchmarks.
TEST(CommandLine, BenchAloneTurnsCaseRunningOff) {
  const RunOptions bench = options_of(parse({"--bench"}));
  EXPECT_FALSE(bench.run_tests);
  EXPECT_TRUE(bench.bench_benchmarks);
  const RunOptions both = options_of(parse({"--bench", "--test"}));
  EXPECT_TRUE(both.run_tests);
  EXPECT_TRUE(both.bench_benchmarks);
  EXPECT_TRUE(options_of(parse({"--test"})).run_tests);
}

TEST(CommandLine, PlainOptionsFillTheirFields) {
  // Mixes the two ways to give a value, "--color never" and "--test-threads=+4", with plain flags.
  // The plus sign is accepted and the result is 4.
  const RunOptions options = options_of(parse({"--list", "--ignored", "--show-output", "--color", "never",
                                               "--test-threads=+4", "--logfile", "run.log", "--no-capture"}));
  EXPECT_TRUE(options.list);
  EXPECT_EQ(options.run_ignored, RunIgnored::Only);
  EXPECT_TRUE(options.show_output);
  EXPECT_EQ(options.color, ColorChoice::Never);
  EXPECT_EQ(options.test_threads, 4u);
  EXPECT_EQ(options.logfile, "run.log");
  EXPECT_TRUE(options.nocapture);

  // A second command line is needed because --ignored and --include-ignored exclude each other.
  const RunOptions other = options_of(parse({"--include-ignored", "--color=always", "--test-threads", "1"}));
  EXPECT_EQ(other.run_ignored, RunIgnored::Yes);
  EXPECT_EQ(other.color, ColorChoice::Always);
  EXPECT_EQ(other.test_threads, 1u);
}

// Gives -Z once and then the gated switches, in an unlocked environment, and expects each to reach
// its own field.
TEST(CommandLine, ExperimentalSwitchesWithTheGate) {
  const RunOptions options =
      options_of(parse({"-Zunstable-options", "--fail-fast", "--exclude-should-panic",
                        "--force-run-in-process", "--shuffle", "--shuffle-seed", "+42"},
                       unlocked()));
  EXPECT_TRUE(options.allow_unstable);
  EXPECT_TRUE(options.fail_fast);
  EXPECT_TRUE(options.exclude_should_panic);
  EXPECT_TRUE(options.force_run_in_process);
  EXPECT_TRUE(options.shuffle);
  EXPECT_EQ(options.shuffle_seed, 42u);
  // 18446744073709551615 is 2^64 - 1, the largest seed that fits. The Values rows check that one
  // more is refused.
  EXPECT_EQ(
      options_of(parse({"-Z", "unstable-options", "--shuffle-seed", "18446744073709551615"}, unlocked()))
          .shuffle_seed,
      18446744073709551615u);
}

// Compares the exact sequence of lookups. This fixes both which settings are skipped when an
// option already decides the matter, and the order in which the others are consulted, which
// determines whose error is reported first.
TEST(CommandLine, SettingsAreReadOnlyWhenTheyMatter) {
  // The flag defaults to true here, the reverse of RefusalCase, because most rows need the gate
  // open.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> reads;
    bool unlocked = true;
  };
  // Without -Z only the capture setting is consulted. With it come the unlocking setting, the time
  // thresholds if --report-time is given, then shuffle, seed and capture. An option given directly
  // removes its setting: --shuffle drops VORN_CHECK_SHUFFLE and --no-capture drops
  // VORN_CHECK_NOCAPTURE. The last row reads just the unlocking setting, finds it unset and is
  // refused there.
  const std::vector<Case> cases{
      {{}, {"VORN_CHECK_NOCAPTURE"}},
      {{"--no-capture"}, {}},
      {{"--nocapture"}, {}},
      {{"-Z", "unstable-options"},
       {"VORN_CHECK_UNSTABLE", "VORN_CHECK_SHUFFLE", "VORN_CHECK_SHUFFLE_SEED", "VORN_CHECK_NOCAPTURE"}},
      {{"-Z", "unstable-options", "--shuffle", "--shuffle-seed", "1", "--nocapture"},
       {"VORN_CHECK_UNSTABLE"}},
      {{"-Z", "unstable-options", "--report-time", "--no-capture", "--shuffle"},
       {"VORN_CHECK_UNSTABLE", "VORN_CHECK_TIME_UNIT", "VORN_CHECK_TIME_INTEGRATION",
        "VORN_CHECK_TIME_DOCTEST", "VORN_CHECK_SHUFFLE_SEED"}},
      // Refused at the gate step: nothing after it is read.
      {{"--report-time", "--test-threads", "2"}, {}},
      {{"-Z", "unstable-options", "--test-threads", "2"}, {"VORN_CHECK_UNSTABLE"}, false},
  };
  for (const Case& c : cases) {
    // A new environment for each row, so its list of reads starts empty.
    const FakeEnv env = c.unlocked ? unlocked() : FakeEnv{};
    (void)parse(c.args, env);
    // Vector equality also catches a setting that is read twice or in another order.
    EXPECT_EQ(env.reads, c.reads) << ::testing::PrintToString(c.args);
  }
  // The thread-count setting belongs to the run, not to parsing.
  const FakeEnv env{{{"VORN_CHECK_THREADS", "x"}}, {}};
  // The value "x" would make resolve_concurrency() fail, yet parsing succeeds because it does not
  // look at this setting.
  EXPECT_EQ(describe(parse({}, env)), "options");
}

// Only the exact text "0" means off. "00", "no" and the empty string all switch the setting on, so
// the value is compared as text and not parsed as a number or a word.
TEST(CommandLine, SwitchSettingsAreOnForAnyValueButZero) {
  // nullopt is the unset case, kept apart from the empty string because the two give opposite
  // results.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases{
      {std::nullopt, false}, {"0", false}, {"1", true}, {"", true}, {"00", true}, {"no", true}};
  for (const auto& [value, on] : cases) {
    FakeEnv capture;
    // The shuffle setting is consulted only behind the gate, so this environment needs the
    // unlocking setting; the capture setting does not.
    FakeEnv shuffle = unlocked();
    // Nothing is stored for the unset case. Storing an empty string instead would turn it into the
    // fourth row, which expects the opposite.
    if (value) {
      capture.values["VORN_CHECK_NOCAPTURE"] = *value;
      shuffle.values["VORN_CHECK_SHUFFLE"] = *value;
    }
    EXPECT_EQ(options_of(parse({}, capture)).nocapture, on) << value.value_or("(unset)");
    EXPECT_EQ(options_of(parse({"-Zunstable-options"}, shuffle)).shuffle, on) << value.value_or("(unset)");
  }
  // Without the gate the shuffle setting has no say.
  const FakeEnv shuffle_only{{{"VORN_CHECK_SHUFFLE", "1"}}, {}};
  EXPECT_FALSE(options_of(parse({}, shuffle_only)).shuffle);
}

// One environment is altered step by step, so the order of the assignments matters. The reads that
// pile up in it are not examined.
TEST(CommandLine, ShuffleSeedSetting) {
  FakeEnv env = unlocked();
  env.values["VORN_CHECK_SHUFFLE_SEED"] = "7";
  EXPECT_EQ(options_of(parse({"-Zunstable-options"}, env)).shuffle_seed, 7u);
  // The seed and the switch are separate fields: with the seed setting alone, shuffle_seed is 7
  // while shuffle stays false.
  EXPECT_FALSE(options_of(parse({"-Zunstable-options"}, env)).shuffle) << "a seed does not switch shuffle on";

  // A malformed setting ends in an abort, not a refusal, because the command line itself is valid.
  env.values["VORN_CHECK_SHUFFLE_SEED"] = "x7";
  EXPECT_EQ(describe(parse({"-Zunstable-options"}, env)),
            "aborted: VORN_CHECK_SHUFFLE_SEED is `x7`, should be a number.");
  // The bad value "x7" is still in place. The option supplies the seed, so the setting goes unread
  // and cannot abort the parse.
  EXPECT_EQ(options_of(parse({"-Zunstable-options", "--shuffle-seed", "9"}, env)).shuffle_seed, 9u);
  // 2^64 again: a number that does not fit gives the same message as text that is no number at
  // all.
  env.values["VORN_CHECK_SHUFFLE_SEED"] = "18446744073709551616";
  EXPECT_EQ(describe(parse({"-Zunstable-options"}, env)),
            "aborted: VORN_CHECK_SHUFFLE_SEED is `18446744073709551616`, should be a number.");
}

// Settings to add to an unlocked environment, with the outcome in the form that describe()
// produces. At least one setting is required, because the failure label reads the first.
struct ThresholdCase {
  std::map<std::string, std::string, std::less<>> settings;
  std::string outcome;  // "options" or the abort
};

TEST(CommandLine, TimeThresholdSettings) {
  // A value must split at commas into exactly two parts, so "500" and "1,2,3" fail on the count
  // and the message shows the whole value. Then each part must be a number: "1, 2" fails on its
  // second part, space included, which explains the two spaces in that message, and "1," fails on
  // an empty part. Last, warn may equal critical but not exceed it, so "2,2" passes and "3,2" does
  // not.
  const std::vector<ThresholdCase> cases{
      {{{"VORN_CHECK_TIME_UNIT", "500"}},
       "aborted: Duration variable VORN_CHECK_TIME_UNIT expected to have 2 numbers separated by comma, but "
       "got 500"},
      {{{"VORN_CHECK_TIME_UNIT", ""}},
       "aborted: Duration variable VORN_CHECK_TIME_UNIT expected to have 2 numbers separated by comma, but "
       "got "},
      {{{"VORN_CHECK_TIME_INTEGRATION", "1,2,3"}},
       "aborted: Duration variable VORN_CHECK_TIME_INTEGRATION expected to have 2 numbers separated by "
       "comma, but "
       "got 1,2,3"},
      {{{"VORN_CHECK_TIME_INTEGRATION", "a,2"}},
       "aborted: Duration value in variable VORN_CHECK_TIME_INTEGRATION is expected to be a number, but got "
       "a"},
      {{{"VORN_CHECK_TIME_DOCTEST", "1, 2"}},
       "aborted: Duration value in variable VORN_CHECK_TIME_DOCTEST is expected to be a number, but got  2"},
      {{{"VORN_CHECK_TIME_DOCTEST", "1,"}},
       "aborted: Duration value in variable VORN_CHECK_TIME_DOCTEST is expected to be a number, but got "},
      {{{"VORN_CHECK_TIME_UNIT", "1,99999999999999999999"}},
       "aborted: Duration value in variable VORN_CHECK_TIME_UNIT is expected to be a number, but got "
       "99999999999999999999"},
      {{{"VORN_CHECK_TIME_UNIT", "3,2"}},
       "aborted: Test execution warn time should be less or equal to the critical time"},
      {{{"VORN_CHECK_TIME_UNIT", "2,2"}}, "options"},
      // Unit is read first, so its problem is the one reported.
      {{{"VORN_CHECK_TIME_DOCTEST", "x"}, {"VORN_CHECK_TIME_UNIT", "2,1"}},
       "aborted: Test execution warn time should be less or equal to the critical time"},
  };
  for (const ThresholdCase& c : cases) {
    FakeEnv env = unlocked();
    // insert() adds to the entries already there, so the unlocking setting stays in place.
    env.values.insert(c.settings.begin(), c.settings.end());
    // --report-time is what causes the threshold settings to be read; without it these values
    // would have no effect on the outcome.
    EXPECT_EQ(describe(parse({"-Zunstable-options", "--report-time"}, env)), c.outcome)
        << c.settings.begin()->second;
  }
}

// Unit and doctest are set, integration is not. The checks show that each row is replaced on its
// own, while the others keep their built-in thresholds.
TEST(CommandLine, TimeOptionsReplaceOnlyTheRowsThatAreSet) {
  FakeEnv env = unlocked();
  env.values["VORN_CHECK_TIME_UNIT"] = "500,2000";
  // Zero is a valid threshold, and a leading plus sign is accepted here as well.
  env.values["VORN_CHECK_TIME_DOCTEST"] = "+0,0";
  const RunOptions report = options_of(parse({"-Zunstable-options", "--report-time"}, env));
  // Fatal, because the lines below dereference the optional.
  ASSERT_TRUE(report.time_options);
  // --report-time and --ensure-time both fill time_options; this flag is what tells them apart.
  EXPECT_FALSE(report.time_options->error_on_excess);
  EXPECT_EQ(report.time_options->unit.warn, std::chrono::milliseconds(500));
  EXPECT_EQ(report.time_options->unit.critical, std::chrono::milliseconds(2000));
  // No integration setting is given, so these are the built-in 500 and 1000 ms.
  EXPECT_EQ(report.time_options->integration.warn, std::chrono::milliseconds(500));
  EXPECT_EQ(report.time_options->integration.critical, std::chrono::milliseconds(1000));
  EXPECT_EQ(report.time_options->doctest.critical, std::chrono::milliseconds(0));
  EXPECT_EQ(report.time_options->unknown.critical, std::chrono::seconds(120));

  // A clean unlocked environment, without the threshold settings used above, so the built-in unit
  // limit of 100 ms applies where the first half had 2000.
  const RunOptions ensure = options_of(parse({"-Zunstable-options", "--ensure-time"}, unlocked()));
  ASSERT_TRUE(ensure.time_options);
  EXPECT_TRUE(ensure.time_options->error_on_excess);
  EXPECT_EQ(ensure.time_options->unit.critical, std::chrono::milliseconds(100));
}

// Covers the step after parsing: resolve_concurrency() takes the parsed options and a lookup, and
// tries three sources in turn.
TEST(CommandLine, ConcurrencyComesFromTheOptionThenTheSettingThenTheMachine) {
  RunOptions options;
  options.test_threads = 3;
  // An unusable setting makes the precedence visible: had it been consulted, the call would have
  // failed instead of returning 3.
  const FakeEnv bad{{{"VORN_CHECK_THREADS", "x"}}, {}};
  EXPECT_EQ(resolve_concurrency(options, bad.lookup()), 3u);
  EXPECT_TRUE(bad.reads.empty());

  // With the option cleared, the setting decides for the rest of the test.
  options.test_threads.reset();
  // Zero, text, an empty value and a negative number share one message. An empty setting counts as
  // set and wrong; it does not fall through to the machine's count.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"0", "VORN_CHECK_THREADS is `0`, should be a positive integer."},
      {"x", "VORN_CHECK_THREADS is `x`, should be a positive integer."},
      {"", "VORN_CHECK_THREADS is ``, should be a positive integer."},
      {"-2", "VORN_CHECK_THREADS is `-2`, should be a positive integer."}};
  for (const auto& [value, message] : refused) {
    const FakeEnv env{{{"VORN_CHECK_THREADS", value}}, {}};
    const auto count = resolve_concurrency(options, env.lookup());
    // Fatal, because error() may be read only when the result holds an error.
    ASSERT_FALSE(count) << value;
    EXPECT_EQ(count.error().message, message);
  }
  const FakeEnv five{{{"VORN_CHECK_THREADS", "5"}}, {}};
  EXPECT_EQ(resolve_concurrency(options, five.lookup()), 5u);
  // Neither option nor setting is given, so the count depends on the machine. Only the lower bound
  // can be checked, as a count of zero could run nothing.
  const auto machine = resolve_concurrency(options, FakeEnv{}.lookup());
  ASSERT_TRUE(machine);
  EXPECT_GE(*machine, 1u);
}

// Random argument vectors built from tokens that exercise every path must
// never make parsing throw.
TEST(CommandLine, ArbitraryArgumentVectorsNeverThrow) {
  // Options that need a value stand beside loose values, so random neighbours form valid pairs,
  // such as --test-threads and 0, as well as broken ones. The lone bytes ff and c3 are not
  // complete UTF-8 characters and test how an unknown short option is cut out for its message.
  const std::vector<std::string> tokens{"--",
                                        "-",
                                        "",
                                        "-h",
                                        "--help",
                                        "-q",
                                        "-qh",
                                        "-Z",
                                        "-Zunstable-options",
                                        "unstable-options",
                                        "--skip",
                                        "--skip=",
                                        "--=",
                                        "--=x",
                                        "=",
                                        "---",
                                        "--test-threads",
                                        "--test-threads=",
                                        "0",
                                        "+",
                                        "99999999999999999999",
                                        "--format",
                                        "json",
                                        "--color",
                                        "--logfile",
                                        "--shuffle-seed",
                                        "--report-time",
                                        "--ensure-time",
                                        "-\xff",
                                        "\xc3",
                                        "-\xc3",
                                        "--ignored",
                                        "--include-ignored",
                                        "--bench",
                                        "--nocapture",
                                        "x"};
  FakeEnv env = unlocked();
  // A single comma splits into two empty parts, so vectors that open the gate and ask for times
  // reach the abort for a bad duration.
  env.values["VORN_CHECK_TIME_UNIT"] = ",";
  // A fixed seed makes the engine yield the same numbers on every run, so a failure can be
  // reproduced with the same standard library.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> length(0, 6);
  // Both bounds are inclusive, hence the minus one to stay within the vector.
  std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> args;
    // The length is drawn once, when the loop starts, and counted down. Zero is possible and
    // leaves just the program name that parse() adds.
    for (std::size_t i = length(random); i > 0; --i)
      args.push_back(tokens[pick(random)]);
    // The outcome is ignored on purpose: refusals, aborts, help and options are all acceptable,
    // and only an exception fails the test.
    EXPECT_NO_THROW((void)parse(args, env));
  }
  // An empty span, without even a program path, cannot be produced through parse() and so is
  // passed to the parser directly.
  EXPECT_NO_THROW((void)parse_command_line(std::span<const std::string>(), env.lookup()));
}

// Compares the complete help output character by character, so a change to an option's text or to
// the layout has to be made here as well.
TEST(CommandLine, HelpText) {
  // Descriptions start at column 24. A label that leaves no room for a space before it pushes the
  // description to the next line and keeps its trailing space, as with --include-ignored. "    -Z
  // unstable-options" is 23 characters, so with one space it just fits. Blank lines inside a
  // description still carry the 24 spaces of indentation, so an editor that strips trailing blanks
  // would break the match.
  const std::string expected =
      "Usage: vorn-elf-check [OPTIONS] [FILTERS...]\n"
      "\n"
      "Options:\n"
      "        --include-ignored \n"
      "                        Run ignored and not ignored tests\n"
      "        --ignored       Run only ignored tests\n"
      "        --force-run-in-process \n"
      "                        Run every case inside this process even in builds that abort on a\n"
      "                        failed check instead of unwinding (no effect in this build)\n"
      "        --exclude-should-panic \n"
      "                        Leave out the cases that are marked as expecting an abort\n"
      "        --test          Run tests and not benchmarks\n"
      "        --bench         Run benchmarks instead of tests\n"
      "        --list          List all tests and benchmarks\n"
      "        --fail-fast     Don't start new tests after the first failure\n"
      "    -h, --help          Display this message\n"
      "        --logfile PATH  Write logs to the specified file (deprecated)\n"
      "        --no-capture    don't capture stdout/stderr of each task, allow printing directly\n"
      "        --test-threads n_threads\n"
      "                        Number of threads used for running tests in parallel\n"
      "        --skip FILTER   Skip tests whose names contain FILTER (this flag can be used multiple times)\n"
      "    -q, --quiet         Display one character per test instead of one line. Alias to --format=terse\n"
      "        --exact         Exactly match filters rather than by substring\n"
      "        --color auto|always|never\n"
      "                        Configure coloring of output:\n"
      "                        auto   = colorize if stdout is a tty and tests are run on serially "
      "(default);\n"
      "                        always = always colorize output;\n"
      "                        never  = never colorize output;\n"
      "        --format pretty|terse|json|junit\n"
      "                        Configure formatting of output:\n"
      "                        pretty = Print verbose output;\n"
      "                        terse  = Display one character per test;\n"
      "                        json   = Output a json document;\n"
      "                        junit  = Output a JUnit document\n"
      "        --show-output   Show captured stdout of successful tests\n"
      "    -Z unstable-options Enable nightly-only flags:\n"
      "                        unstable-options = Allow use of experimental features\n"
      "        --report-time   Show execution time of each test.\n"
      "                        \n"
      "                        The colour of a time follows thresholds set by VORN_CHECK_TIME_UNIT\n"
      "                        (unit cases), VORN_CHECK_TIME_INTEGRATION (integration cases) and\n"
      "                        VORN_CHECK_TIME_DOCTEST (documentation examples), each in the form\n"
      "                        `VARIABLE=WARN_TIME,CRITICAL_TIME` with both durations in milliseconds:\n"
      "                        `500,2000` warns from 0.5 s on and is critical from 2 s on. A setting\n"
      "                        left unset keeps the built-in thresholds.\n"
      "                        \n"
      "                        Not available for --format=terse\n"
      "        --ensure-time   Treat excess of the test execution time limit as error.\n"
      "                        \n"
      "                        The limits come from the same environment settings as for --report-time:\n"
      "                        VORN_CHECK_TIME_UNIT, VORN_CHECK_TIME_INTEGRATION and\n"
      "                        VORN_CHECK_TIME_DOCTEST, each of the form `VARIABLE=WARN_TIME,CRITICAL_TIME`\n"
      "                        in milliseconds. CRITICAL_TIME is the limit a case must not reach: a case\n"
      "                        that passes but runs that long or longer is reported as failed.\n"
      "        --shuffle       Run tests in random order\n"
      "        --shuffle-seed SEED\n"
      "                        Run tests in random order; seed the random number generator with SEED\n"
      "\n"
      "The FILTER string is tested against the name of all tests, and only those\n"
      "tests whose names contain the filter are run. Multiple filter strings may\n"
      "be passed, which will run all tests matching any of the filters.\n"
      "\n"
      "By default, all tests are run in parallel. This can be altered with the\n"
      "--test-threads flag when running tests (set it to 1).\n"
      "\n"
      "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
      "the tests in random order. Pass the generated \"shuffle seed\" to\n"
      "--shuffle-seed to run the tests in the same order again. Note that\n"
      "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
      "parallel.\n"
      "\n"
      "All tests have their standard output and standard error captured by default.\n"
      "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
      "Logging is not captured by default.\n"
      "\n"
      "Test Attributes:\n"
      "\n"
      "    CheckCase{.name = \"tests::...\", .runner = function}\n"
      "        A plain check case: its runner takes no arguments and returns success\n"
      "        or a failure message; a failed check inside it aborts the case.\n"
      "    VORN_BENCH_CASE(module, name) { bench.run(body); }\n"
      "        A benchmark: --bench measures its body (median time per iteration\n"
      "        and spread); without --bench it runs once as a check case. With\n"
      "        --bench (and no --test) every other case is reported as ignored.\n"
      "    .expected_abort = {ExpectedAbort::Mode::Any}\n"
      "        The case passes only when it aborts.\n"
      "    .expected_abort = {ExpectedAbort::Mode::WithMessage, \"text\"}\n"
      "        The case passes only when it aborts with a message that contains\n"
      "        \"text\".\n"
      "    .ignore = true, optionally .ignore_message = \"reason\"\n"
      "        The case is skipped and reported as ignored (with the reason beside\n"
      "        it); it runs only with --ignored or --include-ignored.\n";
  // parse() supplies the program name, which is why the usage line expects plain "vorn-elf-check".
  const ParseResult result = parse({"--help"});
  // If parsing did not end in help, the test stops here and shows the actual outcome, where
  // std::get would throw.
  ASSERT_TRUE(std::holds_alternative<HelpRequested>(result)) << describe(result);
  EXPECT_EQ(std::get<HelpRequested>(result).text, expected);
}

}  // namespace
}  // namespace check_harness
