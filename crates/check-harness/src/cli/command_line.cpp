// Turns the argument vector and the environment settings into run options.
// The checks run in a fixed order and the first refusal wins, so that a
// command line with several problems is always refused for the same one.
#include "cli/command_line.hpp"

#include <sched.h>

#include <cstdlib>
#include <limits>
#include <thread>

#include "check_harness/check_harness.hpp"
#include "cli/env_settings.hpp"
#include "cli/help_text.hpp"
#include "cli/number_parse.hpp"
#include "cli/option_table.hpp"

namespace check_harness {

namespace {

CommandLineError refuse(std::string message) {
  return CommandLineError{std::move(message)};
}

CommandLineError refuse_without_gate(OptionId id) {
  const OptionEntry& entry = option_entry(id);
  return refuse("The \"" + entry.display_name() + "\" " + (entry.takes_value() ? "option" : "flag") +
                " is only accepted on the nightly compiler with -Z unstable-options");
}

// Good for one call of process(), which moves the options out. The arguments and the lookup are
// referred to, not copied, so they must outlive the object.
class CommandLine {
 public:
  CommandLine(std::span<const std::string> args, const EnvLookup& env) : args_(args), env_(env) {}

  ParseResult process() {
    // The first argument is the program's name. An empty span is passed as it is, since subspan(1)
    // on it would be undefined.
    auto parsed = parse_arguments(args_.empty() ? args_ : args_.subspan(1));
    if (!parsed)
      return refuse(std::move(parsed.error()));
    given_ = std::move(*parsed);

    // Help comes before every later check, so --help with a bad --color value still shows the
    // help; only a parse error comes first.
    if (given_.has(OptionId::Help))
      return HelpRequested{help_text(args_.empty() ? "" : args_.front())};

    // Each step fills its part of options_ or stops with the refusal.
    for (auto step :
         {&CommandLine::unstable_gate, &CommandLine::gated_flags, &CommandLine::time_options,
          &CommandLine::shuffle, &CommandLine::plain_switches, &CommandLine::run_ignored,
          &CommandLine::no_capture, &CommandLine::test_threads, &CommandLine::color, &CommandLine::format}) {
      // The order of the steps matters beyond which refusal wins: unstable_gate() sets
      // allow_unstable, which gated_flags(), shuffle() and format() read, and time_options()
      // counts on gated_flags() having refused its flags where they are not allowed.
      if (auto stop = (this->*step)())
        return std::move(*stop);
    }
    options_.show_output = given_.has(OptionId::ShowOutput);
    return std::move(options_);
  }

 private:
  using Stop = std::optional<ParseResult>;

  Stop unstable_gate() {
    const std::string* value = given_.value(OptionId::Unstable);
    if (value == nullptr)
      return std::nullopt;
    // Checked before the value, so a wrong `-Z` value without the setting gets this refusal and
    // not the next one.
    if (!env_(kUnstableSetting))
      return refuse("the option `Z` is only accepted on the nightly compiler");
    if (*value != "unstable-options")
      return refuse("Unrecognized option to `Z`");
    options_.allow_unstable = true;
    return std::nullopt;
  }

  Stop gated_flags() {
    for (OptionId id : {OptionId::ForceRunInProcess, OptionId::ExcludeShouldPanic, OptionId::FailFast,
                        OptionId::ReportTime, OptionId::EnsureTime}) {
      // The list order decides which flag is named when several are refused. The two time flags
      // are only gated here; time_options() acts on them.
      if (given_.has(id) && !options_.allow_unstable)
        return refuse_without_gate(id);
    }
    options_.force_run_in_process = given_.has(OptionId::ForceRunInProcess);
    options_.exclude_should_panic = given_.has(OptionId::ExcludeShouldPanic);
    options_.fail_fast = given_.has(OptionId::FailFast);
    return std::nullopt;
  }

  Stop time_options() {
    const bool ensure = given_.has(OptionId::EnsureTime);
    // Either flag turns timing on. Without them the time settings are not read at all, so a
    // malformed one cannot refuse the run.
    if (!ensure && !given_.has(OptionId::ReportTime))
      return std::nullopt;
    auto time = read_time_options(env_, ensure);
    if (!time)
      return time.error();
    options_.time_options = *time;
    return std::nullopt;
  }

  Stop shuffle() {
    // The flag is refused without the gate, while the environment setting is then simply not read.
    // When the flag is given, the setting is not consulted.
    if (given_.has(OptionId::Shuffle)) {
      if (!options_.allow_unstable)
        return refuse_without_gate(OptionId::Shuffle);
      options_.shuffle = true;
    } else if (options_.allow_unstable) {
      options_.shuffle = read_switch_setting(env_, kShuffleSetting);
    }

    // Independent of the switch above: a seed can be stored while options_.shuffle is false. A
    // seed on the command line takes precedence over the setting.
    if (const std::string* seed = given_.value(OptionId::ShuffleSeed)) {
      if (!options_.allow_unstable)
        return refuse_without_gate(OptionId::ShuffleSeed);
      auto number = parse_unsigned_decimal(*seed, std::numeric_limits<std::uint64_t>::max());
      if (!number) {
        return refuse("argument for --shuffle-seed must be a number (error: " + std::string(number.error()) +
                      ")");
      }
      options_.shuffle_seed = *number;
    } else if (options_.allow_unstable) {
      auto setting = read_shuffle_seed_setting(env_);
      if (!setting)
        return setting.error();
      options_.shuffle_seed = *setting;
    }
    return std::nullopt;
  }

  Stop plain_switches() {
    options_.exact = given_.has(OptionId::Exact);
    options_.list = given_.has(OptionId::List);
    options_.skip = given_.values(OptionId::Skip);
    const bool bench = given_.has(OptionId::Bench);
    options_.bench_benchmarks = bench;
    // Tests are left out only when --bench stands alone: no flags runs tests, --bench runs
    // benchmarks, and --bench with --test runs both.
    options_.run_tests = !bench || given_.has(OptionId::Test);
    if (const std::string* path = given_.value(OptionId::Logfile))
      options_.logfile = *path;
    return std::nullopt;
  }

  Stop run_ignored() {
    const bool include = given_.has(OptionId::IncludeIgnored);
    const bool only = given_.has(OptionId::Ignored);
    if (include && only)
      return refuse("the options --include-ignored and --ignored are mutually exclusive");
    options_.run_ignored = include ? RunIgnored::Yes : only ? RunIgnored::Only : RunIgnored::No;
    // The free arguments, those that belong to no option, become the name filters.
    options_.filters = given_.free();
    return std::nullopt;
  }

  Stop no_capture() {
    // Any one of the three is enough, so the command line cannot switch off what the setting
    // switches on.
    options_.nocapture = given_.has(OptionId::NoCapture) || given_.has(OptionId::NoCaptureDashed) ||
                         read_switch_setting(env_, kNoCaptureSetting);
    return std::nullopt;
  }

  Stop test_threads() {
    const std::string* text = given_.value(OptionId::TestThreads);
    // Leaves test_threads unset, which makes resolve_concurrency() look further.
    if (text == nullptr)
      return std::nullopt;
    // The limit is that of size_t, so the cast below cannot lose digits. Zero parses as a number
    // and therefore needs its own refusal.
    auto count = parse_unsigned_decimal(*text, std::numeric_limits<std::size_t>::max());
    if (!count) {
      return refuse("argument for --test-threads must be a number > 0 (error: " + std::string(count.error()) +
                    ")");
    }
    if (*count == 0)
      return refuse("argument for --test-threads must not be 0");
    options_.test_threads = static_cast<std::size_t>(*count);
    return std::nullopt;
  }

  Stop color() {
    const std::string* text = given_.value(OptionId::Color);
    if (text == nullptr || *text == "auto") {
      options_.color = ColorChoice::Auto;
    } else if (*text == "always") {
      options_.color = ColorChoice::Always;
    } else if (*text == "never") {
      options_.color = ColorChoice::Never;
    } else {
      return refuse("argument for --color must be auto, always, or never (was " + *text + ")");
    }
    return std::nullopt;
  }

  Stop format() {
    const std::string* text = given_.value(OptionId::Format);
    if (text == nullptr) {
      // Quiet counts only when no format is named: with --format pretty it changes nothing.
      options_.format = given_.has(OptionId::Quiet) ? OutputFormat::Terse : OutputFormat::Pretty;
    } else if (*text == "pretty") {
      options_.format = OutputFormat::Pretty;
    } else if (*text == "terse") {
      options_.format = OutputFormat::Terse;
    } else if (*text == "json" || *text == "junit") {
      // Only these two formats need the gate; an unknown name is refused below whether or not the
      // gate is open.
      if (!options_.allow_unstable) {
        return refuse("The \"" + *text +
                      "\" format is only accepted on the nightly compiler with -Z unstable-options");
      }
      options_.format = *text == "json" ? OutputFormat::Json : OutputFormat::Junit;
    } else {
      return refuse("argument for --format must be pretty, terse, json or junit (was " + *text + ")");
    }
    return std::nullopt;
  }

  std::span<const std::string> args_;
  const EnvLookup& env_;
  ParsedArguments given_;
  RunOptions options_;
};

// The processors this process may run on, which can be fewer than the
// machine has when an affinity mask restricts it.
std::size_t available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than cpu_set_t. The fallback,
  // hardware_concurrency(), may return 0 for unknown, so 1 stands in and the result is at least 1.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0)
      return static_cast<std::size_t>(count);
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online == 0 ? 1 : online;
}

}  // namespace

ParseResult parse_command_line(std::span<const std::string> args, const EnvLookup& env) {
  return CommandLine(args, env).process();
}

std::expected<std::size_t, SettingAbort> resolve_concurrency(const RunOptions& options,
                                                             const EnvLookup& env) {
  // The command line wins, then the environment setting, then the processor count. The setting is
  // not read when the option is given, so a bad value there does no harm.
  if (options.test_threads)
    return *options.test_threads;
  auto setting = read_threads_setting(env);
  if (!setting)
    return std::unexpected(setting.error());
  // Two layers: the outer one held an error, handled above; the inner one is empty when the
  // setting names no count.
  if (*setting)
    return **setting;
  return available_parallelism();
}

namespace {

std::vector<std::string>& argument_store() {
  // Never destroyed: abandoned case threads may read it while the process ends.
  static auto* recorded = new std::vector<std::string>();
  return *recorded;
}

}  // namespace

void record_arguments(std::vector<std::string> arguments) {
  // Replaces the strings without a lock and invalidates spans and pointers handed out earlier, so
  // it must happen before other threads read the arguments.
  argument_store() = std::move(arguments);
}

std::span<const std::string> recorded_arguments() {
  return argument_store();
}

std::size_t recorded_argument_count() {
  return argument_store().size();
}

// Points to the first of recorded_argument_count() adjacent strings; with a count of zero it must
// not be dereferenced.
const std::string* recorded_argument_data() {
  return argument_store().data();
}

}  // namespace check_harness
