/*
 * Takes a list of cases from command line to exit status. The run_cases overloads and
 * run_check_harness funnel into run_cases_with, which parses the arguments, adds the caller's
 * exclusive names and listener, and calls run_with_options to list or run. A run resolves its
 * environment settings and selection first, then builds the formatters, installs capture and hands
 * everything to execute_run. Setting errors travel back as SettingAbort and failed writes as
 * OutputError; run_cases_with turns both into the failure status.
 */
#include "run/harness.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture.hpp"
#include "check_harness/case_traits.hpp"
#include "check_harness/run_cases.hpp"
#include "check_harness/run_settings.hpp"
#include "check_harness/worker_reuse.hpp"
#include "cli/env_settings.hpp"
#include "cli/test_runner_settings.hpp"
#include "crash/abort_report.hpp"
#include "crash/crash_output.hpp"
#include "crash/process_exit.hpp"
#include "crash/terminate_hook.hpp"
#include "crash/thread_identity.hpp"
#include "report/colour.hpp"
#include "report/formatters.hpp"
#include "report/xml_output_file.hpp"
#include "run/case_exit.hpp"
#include "run/listener_relay.hpp"
#include "run/premature_exit_file.hpp"
#include "run/run_loop.hpp"
#include "run/selection.hpp"
#include "threads/thread_start_hook.hpp"

namespace check_harness {
namespace {

// Reused workers unless the program chose a thread per case (the self-check
// executable does).
std::atomic<bool> program_reuses_case_threads{true};

// The environment setting, when present, overrides the program's choice.
std::expected<bool, SettingAbort> resolve_reuse_threads(const EnvLookup& env) {
  std::expected<std::optional<bool>, SettingAbort> setting = read_reuse_threads_setting(env);
  if (!setting)
    return std::unexpected(std::move(setting.error()));
  // Two layers: the error was returned above, and an empty optional means the setting is absent,
  // which falls back to the stored choice.
  return setting->value_or(program_reuses_case_threads.load());
}

// Always and Never decide without looking at fd; Auto wants a terminal and a run without
// nocapture.
bool colour_applies(const RunOptions& options, int fd) {
  switch (options.color) {
    case ColorChoice::Always:
      return true;
    case ColorChoice::Never:
      return false;
    case ColorChoice::Auto:
      break;
  }
  return !options.nocapture && ::isatty(fd) == 1;
}

// An explicit seed wins and shuffles even when options.shuffle is off. Without one, a shuffle is
// seeded from the clock, and nullopt makes execute_run keep the order.
std::optional<std::uint64_t> shuffle_seed_for(const RunOptions& options) {
  if (options.shuffle_seed)
    return options.shuffle_seed;
  if (!options.shuffle)
    return std::nullopt;
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// The pointers are borrowed: the report and the log must outlive the list and the EventFanOut
// built from it. A null log adds no entry.
std::vector<Formatter*> formatter_list(Formatter& report, const std::unique_ptr<Formatter>& log) {
  std::vector<Formatter*> formatters{&report};
  if (log)
    formatters.push_back(log.get());
  return formatters;
}

void list_cases(std::span<const CheckCase> cases, const RunOptions& options, Output& out) {
  std::unique_ptr<Formatter> log = options.logfile ? make_log_file(*options.logfile) : nullptr;
  const Palette palette = Palette::plain();
  const FormatterContext context{out, options, palette, false};
  std::unique_ptr<Formatter> report = make_formatter(context);
  EventFanOut events(out, formatter_list(*report, log));

  const Selection selection = select_cases(cases, options);
  std::size_t ignored = 0;
  std::size_t benchmarks = 0;
  events.emit(&Formatter::discovery_started);
  for (const CheckCase& check : selection.kept) {
    events.emit(&Formatter::case_discovered, check);
    if (check.ignore)
      ++ignored;
    if (is_benchmark(check))
      ++benchmarks;
  }
  // Benchmarks are taken out of the first count, ignored cases are not: 5 kept with 2 benchmarks
  // and 1 ignored test are reported as 3, 2 and 1.
  events.emit(&Formatter::discovery_finished, selection.kept.size() - benchmarks, benchmarks, ignored);
}

// The executable's file name, which names the suite of the XML_OUTPUT_FILE
// document; "test" when start_runtime recorded no arguments.
std::string program_name() {
  const std::span<const std::string> arguments = recorded_arguments();
  if (arguments.empty() || arguments.front().empty())
    return "test";
  const std::string& path = arguments.front();
  // Without a slash rfind returns npos, and npos + 1 wraps to 0, so "suite" stays whole while
  // "/bin/suite" gives "suite".
  return path.substr(path.rfind('/') + 1);
}

// Restores the default terminate handler however the run ends.
struct TerminateHookScope {
  TerminateHookScope() { install_terminate_hook(); }
  ~TerminateHookScope() { remove_terminate_hook(); }
  TerminateHookScope(const TerminateHookScope&) = delete;
  TerminateHookScope& operator=(const TerminateHookScope&) = delete;
};

// Each environment setting is resolved before the crash destination, the capture streams and the
// terminate hook are touched, so an early return has none of them to undo.
std::expected<bool, SettingAbort> run_selected(std::span<const CheckCase> cases, const RunOptions& options,
                                               const EnvLookup& env, Output& out, const RunHooks& hooks) {
  std::unique_ptr<Formatter> log = options.logfile ? make_log_file(*options.logfile) : nullptr;
  std::expected<std::size_t, SettingAbort> concurrency = resolve_concurrency(options, env);
  if (!concurrency)
    return std::unexpected(std::move(concurrency.error()));
  std::expected<bool, SettingAbort> reuse_threads = resolve_reuse_threads(env);
  if (!reuse_threads)
    return std::unexpected(std::move(reuse_threads.error()));
  std::expected<bool, SettingAbort> failure_fields = read_json_failures_setting(env);
  if (!failure_fields)
    return std::unexpected(std::move(failure_fields.error()));
  std::expected<bool, SettingAbort> require_selection = read_require_selection_setting(env);
  if (!require_selection)
    return std::unexpected(std::move(require_selection.error()));
  Selection selection = select_cases(cases, options);
  // Judged before keep_shard runs below, so a shard that ends up empty is not refused as long as
  // the filters matched something.
  if (selection.kept.empty() && *require_selection) {
    return std::unexpected(
        SettingAbort{"no case matches the filters, and " + std::string(kRequireSelectionSetting) + " is 1."});
  }

  const bool capture = !options.nocapture;
  const Palette palette = colour_applies(options, out.fd()) ? Palette::from_terminal() : Palette::plain();
  const FormatterContext context{out, options, palette, *concurrency > 1, *failure_fields};
  std::unique_ptr<Formatter> report = make_formatter(context);
  std::vector<Formatter*> formatters = formatter_list(*report, log);
  // The relay and the XML file live in this frame because formatters holds bare pointers to them.
  // Both are declared before events, so they are destroyed after it.
  std::optional<ListenerRelay> relay;
  if (options.listener != nullptr) {
    relay.emplace(*options.listener);
    formatters.push_back(&*relay);
  }
  std::optional<XmlOutputFile> xml;
  if (options.xml_output_file) {
    xml.emplace(*options.xml_output_file, options, program_name());
    formatters.push_back(&xml->formatter());
  }
  EventFanOut events(out, std::move(formatters));

  // The run loops keep a reference to this object, so it must stay alive and unchanged until
  // execute_run returns.
  LoopSettings settings;
  settings.concurrency = *concurrency;
  settings.fail_fast = options.fail_fast;
  settings.keep_successes = options.show_output;
  settings.case_settings = {capture, options.run_tests, options.time_options, options.bench_benchmarks,
                            *reuse_threads};
  settings.spawn = hooks.spawn;
  settings.time_out_warning_after = hooks.time_out_warning_after;

  // Json and Junit reports are read by programs, and crash text in the middle of standard output
  // would break the document, so it goes to standard error for them.
  const bool machine_readable = options.format == OutputFormat::Json || options.format == OutputFormat::Junit;
  set_crash_output_destination(machine_readable ? CrashOutputDestination::StandardError
                                                : CrashOutputDestination::StandardOutput);
  // Optional because the hook belongs to captured runs only; its destructor also takes the hook
  // out when a failed write throws through execute_run.
  std::optional<TerminateHookScope> terminate_hook;
  if (capture) {
    install_capture_streams();
    terminate_hook.emplace();
  }
  // The shard is cut from the unshuffled selection, as execute_run permutes later. Clock seeds
  // differ between processes, so a split that followed the shuffled order could differ between
  // them too.
  if (options.shard)
    keep_shard(selection, *options.shard);
  mark_exclusive(selection, options.exclusive);
  const RunInProgressScope run_in_progress;
  const ConsoleState state = execute_run(std::move(selection), shuffle_seed_for(options), settings, events);
  // A run without failed cases still counts as unsuccessful when exit_after_case_end reports true.
  return state.failed == 0 && !exit_after_case_end();
}

constexpr int kFailureStatus = 101;

// For example, ENOSPC on Linux reads "No space left on device (os error 28)".
std::string io_error_message(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace

std::expected<bool, SettingAbort> run_with_options(std::span<const CheckCase> cases,
                                                   const RunOptions& options, const EnvLookup& env,
                                                   Output& out, const RunHooks& hooks) {
  // A listing succeeds even when nothing matches, and it does not consult env, so the
  // required-selection setting has no say here.
  if (options.list) {
    list_cases(cases, options, out);
    return true;
  }
  return run_selected(cases, options, env, out, hooks);
}

// The value is loaded once per run, in resolve_reuse_threads, so a call made later than that
// counts for the next run.
void reuse_case_threads(bool on) {
  program_reuses_case_threads.store(on);
}

namespace {

// "error: {message}" on standard error, and the failure status.
int refuse(std::string_view message) {
  write_stderr("error: " + std::string(message) + "\n");
  return kFailureStatus;
}

}  // namespace

namespace {

int run_cases_with(std::span<const CheckCase> cases, std::span<const std::string> given_arguments,
                   const std::vector<std::string>& exclusive, RunListener* listener) {
  // Comes first so that the file also covers parsing; each return below runs the destructor and
  // removes it, refusals included.
  const PrematureExitFile premature_exit_file(process_environment);
  std::vector<std::string> arguments(given_arguments.begin(), given_arguments.end());
  // The first entry is where recorded_arguments holds the program's path; an empty string fills
  // that place so that the parser gets at least one argument.
  if (arguments.empty())
    arguments.emplace_back();

  const EnvLookup env = &process_environment;
  ParseResult parsed = parse_command_line(arguments, env);
  if (const auto* help = std::get_if<HelpRequested>(&parsed)) {
    Output out(STDOUT_FILENO);
    out << help->text;
    try {
      // Flushed explicitly so that a failed write is caught here and becomes a status instead of
      // escaping to the caller.
      out.flush();
    } catch (const OutputError& failure) {
      return refuse(io_error_message(failure.error));
    }
    return 0;
  }
  if (const auto* refused = std::get_if<CommandLineError>(&parsed))
    return refuse(refused->message);
  if (const auto* setting = std::get_if<SettingAbort>(&parsed)) {
    // Worded like a failed check, with this source position, unlike the plain "error:" line of a
    // refused command line.
    write_stderr(
        check_failure_report(current_thread_name(), setting->message, std::source_location::current()));
    return kFailureStatus;
  }

  RunOptions options = std::get<RunOptions>(std::move(parsed));
  // Both come from the calling program rather than the command line, and replace whatever the
  // parsed options held.
  options.exclusive = exclusive;
  options.listener = listener;
  // The streams stay the program's own: capture could not reach them.
  options.nocapture = options.nocapture || interposition_opted_out();
  if (options.logfile)
    write_stderr("warning: `--logfile` is deprecated");
  // Skipped for a listing, so a bad test-runner setting cannot keep the cases from being listed.
  if (!options.list) {
    if (auto applied = apply_test_runner_settings(options, env); !applied)
      return refuse(applied.error());
  }

  Output out(STDOUT_FILENO);
  std::expected<bool, SettingAbort> succeeded;
  try {
    succeeded = run_with_options(cases, options, env, out);
  } catch (const OutputError& failure) {
    if (options.list) {
      return refuse("io error when listing tests: " +
                    detail::error_code_debug(failure.error.value(), failure.error.message()));
    }
    return refuse(io_error_message(failure.error));
  }
  // An error here is a setting that stopped the run and still needs its message; a plain false
  // means the run itself was unsuccessful, and only the status is left to give.
  if (!succeeded) {
    write_stderr(check_failure_report(current_thread_name(), succeeded.error().message,
                                      std::source_location::current()));
    return kFailureStatus;
  }
  return *succeeded ? 0 : kFailureStatus;
}

}  // namespace

int run_cases(std::span<const CheckCase> cases, std::span<const std::string> arguments) {
  return run_cases_with(cases, arguments, {}, nullptr);
}

int run_cases(const CheckCase* cases, std::size_t case_count, const RunSettings& settings) {
  return run_cases_with(std::span(cases, case_count), settings.arguments, settings.exclusive,
                        settings.listener);
}

// A null pointer with a count of zero makes a valid empty span, for the cases and the arguments
// alike.
int run_cases(const CheckCase* cases, std::size_t case_count, const std::string* arguments,
              std::size_t argument_count) {
  return run_cases(std::span(cases, case_count), std::span(arguments, argument_count));
}

void run_check_harness(const CheckCase* const* cases, std::size_t count) {
  // Own copies first: the registry is the caller's.
  std::vector<CheckCase> copies;
  copies.reserve(count);
  for (std::size_t index = 0; index < count; ++index)
    copies.push_back(*cases[index]);
  // On success control returns to the caller. On failure exit_with_failure is called only after
  // run_cases has returned, when the premature exit file is already removed.
  if (run_cases(copies, recorded_arguments()) != 0)
    exit_with_failure();
}

}  // namespace check_harness
