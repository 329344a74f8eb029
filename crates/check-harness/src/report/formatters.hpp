// Construction of the report formatters, and the console ending (sections and
// summary) that the pretty and terse formats share.
#pragma once

#include <memory>
#include <string>

#include "cli/options.hpp"
#include "report/colour.hpp"
#include "report/events.hpp"
#include "report/output.hpp"

namespace check_harness {

struct FormatterContext {
  Output& out;
  const RunOptions& options;
  const Palette& palette;  // plain unless colour applies
  bool multithreaded;      // concurrency above 1
  // VORN_CHECK_JSON_FAILURES: a failed case's JSON result record also lists
  // its failures in parts; the other formats ignore it.
  bool failure_fields = false;
};

std::unique_ptr<Formatter> make_pretty_formatter(const FormatterContext& context);
std::unique_ptr<Formatter> make_terse_formatter(const FormatterContext& context);
std::unique_ptr<Formatter> make_json_formatter(const FormatterContext& context);
std::unique_ptr<Formatter> make_junit_formatter(const FormatterContext& context);
// The JUnit document of XML_OUTPUT_FILE, for CI readers; its suite is named
// `suite_name`.
std::unique_ptr<Formatter> make_ci_junit_formatter(Output& out, bool show_output, std::string suite_name);
// The formatter for context.options.format.
std::unique_ptr<Formatter> make_formatter(const FormatterContext& context);

// The log file of --logfile, created or truncated here; throws OutputError
// when it cannot be created. It receives the same events as the formatter.
std::unique_ptr<Formatter> make_log_file(const std::string& path);

// Pretty and terse: the successes section (with --show-output), the failure
// sections and the summary line.
// Which failures get a section of their own at the end.
enum class TimeFailureSection : bool { Listed, Left };
void write_console_ending(const FormatterContext& context, const ConsoleState& state,
                          TimeFailureSection time_failures = TimeFailureSection::Listed);

}  // namespace check_harness
