/*
 * Defines the option table and the syntax pass that reads a command line against it.
 * ArgumentParser walks the arguments from left to right with one cursor, which the option handlers
 * also advance when an option takes the following argument as its value. Occurrences and filters
 * collect in a ParsedArguments, and the first error message ends the walk. Only syntax is judged
 * here: values are stored as text, and an entry's gate is not consulted. Lookups turn a row index
 * directly into an OptionId, so the compile-time checks on row order are what keep them correct.
 */
#include "cli/option_table.hpp"

#include <optional>

namespace check_harness {

namespace {

// Line breaks are part of the text, and the help output indents after each one, so lines start at
// the margin and the last has no newline.
constexpr std::string_view kReportTimeDescription =
    "Show execution time of each test.\n"
    "\n"
    "The colour of a time follows thresholds set by VORN_CHECK_TIME_UNIT\n"
    "(unit cases), VORN_CHECK_TIME_INTEGRATION (integration cases) and\n"
    "VORN_CHECK_TIME_DOCTEST (documentation examples), each in the form\n"
    "`VARIABLE=WARN_TIME,CRITICAL_TIME` with both durations in milliseconds:\n"
    "`500,2000` warns from 0.5 s on and is critical from 2 s on. A setting\n"
    "left unset keeps the built-in thresholds.\n"
    "\n"
    "Not available for --format=terse";

constexpr std::string_view kEnsureTimeDescription =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "The limits come from the same environment settings as for --report-time:\n"
    "VORN_CHECK_TIME_UNIT, VORN_CHECK_TIME_INTEGRATION and\n"
    "VORN_CHECK_TIME_DOCTEST, each of the form `VARIABLE=WARN_TIME,CRITICAL_TIME`\n"
    "in milliseconds. CRITICAL_TIME is the limit a case must not reach: a case\n"
    "that passes but runs that long or longer is reported as failed.";

}  // namespace

// The outer braces initialise the array inside std::array.
constexpr std::array<OptionEntry, kOptionCount> kOptionTable = {{
    {.long_name = "include-ignored", .description = "Run ignored and not ignored tests"},
    {.long_name = "ignored", .description = "Run only ignored tests"},
    {.long_name = "force-run-in-process",
     .description = "Run every case inside this process even in builds that abort on a\n"
                    "failed check instead of unwinding (no effect in this build)",
     .gate = Gate::Experimental},
    {.long_name = "exclude-should-panic",
     .description = "Leave out the cases that are marked as expecting an abort",
     .gate = Gate::Experimental},
    {.long_name = "test", .description = "Run tests and not benchmarks"},
    {.long_name = "bench", .description = "Run benchmarks instead of tests"},
    {.long_name = "list", .description = "List all tests and benchmarks"},
    {.long_name = "fail-fast",
     .description = "Don't start new tests after the first failure",
     .gate = Gate::Experimental},
    {.long_name = "help", .short_name = 'h', .description = "Display this message"},
    {.long_name = "logfile",
     .value_hint = "PATH",
     .description = "Write logs to the specified file (deprecated)"},
    {.long_name = "no-capture",
     .description = "don't capture stdout/stderr of each task, allow printing directly"},
    {.long_name = "test-threads",
     .value_hint = "n_threads",
     .description = "Number of threads used for running tests in parallel"},
    {.long_name = "skip",
     .value_hint = "FILTER",
     .description = "Skip tests whose names contain FILTER (this flag can be used multiple times)",
     .repeatable = true},
    {.long_name = "quiet",
     .short_name = 'q',
     .description = "Display one character per test instead of one line. Alias to --format=terse"},
    {.long_name = "exact", .description = "Exactly match filters rather than by substring"},
    {.long_name = "color",
     .value_hint = "auto|always|never",
     .description = "Configure coloring of output:\n"
                    "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
                    "always = always colorize output;\n"
                    "never  = never colorize output;"},
    {.long_name = "format",
     .value_hint = "pretty|terse|json|junit",
     .description = "Configure formatting of output:\n"
                    "pretty = Print verbose output;\n"
                    "terse  = Display one character per test;\n"
                    "json   = Output a json document;\n"
                    "junit  = Output a JUnit document",
     .gate = Gate::ExperimentalValues},
    {.long_name = "show-output", .description = "Show captured stdout of successful tests"},
    {.long_name = "",
     .short_name = 'Z',
     .value_hint = "unstable-options",
     .description = "Enable nightly-only flags:\n"
                    "unstable-options = Allow use of experimental features"},
    {.long_name = "report-time", .description = kReportTimeDescription, .gate = Gate::Experimental},
    {.long_name = "ensure-time", .description = kEnsureTimeDescription, .gate = Gate::Experimental},
    {.long_name = "shuffle", .description = "Run tests in random order", .gate = Gate::Experimental},
    {.long_name = "shuffle-seed",
     .value_hint = "SEED",
     .description = "Run tests in random order; seed the random number generator with SEED",
     .gate = Gate::Experimental},
    {.long_name = "nocapture", .description = "Deprecated, use `--no-capture`", .hidden = true},
}};

namespace {

// Compares both names, so a misplaced row or a wrong short letter stops the build. A missing row
// is caught too: std::array fills the tail with empty entries, and the check on the last
// identifier then fails. A new OptionId needs its own assertion below.
constexpr bool row_is(OptionId id, std::string_view long_name, char short_name = '\0') {
  const OptionEntry& row = kOptionTable[static_cast<std::size_t>(id)];
  return row.long_name == long_name && row.short_name == short_name;
}

// OptionId doubles as the row index: keep both in the same order.
static_assert(row_is(OptionId::IncludeIgnored, "include-ignored"));
static_assert(row_is(OptionId::Ignored, "ignored"));
static_assert(row_is(OptionId::ForceRunInProcess, "force-run-in-process"));
static_assert(row_is(OptionId::ExcludeShouldPanic, "exclude-should-panic"));
static_assert(row_is(OptionId::Test, "test"));
static_assert(row_is(OptionId::Bench, "bench"));
static_assert(row_is(OptionId::List, "list"));
static_assert(row_is(OptionId::FailFast, "fail-fast"));
static_assert(row_is(OptionId::Help, "help", 'h'));
static_assert(row_is(OptionId::Logfile, "logfile"));
// This spelling and the hidden "nocapture" have separate identifiers. Giving each once therefore
// passes the duplicate check, and code that asks about only one of them misses the other.
static_assert(row_is(OptionId::NoCaptureDashed, "no-capture"));
static_assert(row_is(OptionId::TestThreads, "test-threads"));
static_assert(row_is(OptionId::Skip, "skip"));
static_assert(row_is(OptionId::Quiet, "quiet", 'q'));
static_assert(row_is(OptionId::Exact, "exact"));
static_assert(row_is(OptionId::Color, "color"));
static_assert(row_is(OptionId::Format, "format"));
static_assert(row_is(OptionId::ShowOutput, "show-output"));
// The one row without a long name, which is why find_long must refuse an empty name.
static_assert(row_is(OptionId::Unstable, "", 'Z'));
static_assert(row_is(OptionId::ReportTime, "report-time"));
static_assert(row_is(OptionId::EnsureTime, "ensure-time"));
static_assert(row_is(OptionId::Shuffle, "shuffle"));
static_assert(row_is(OptionId::ShuffleSeed, "shuffle-seed"));
static_assert(row_is(OptionId::NoCapture, "nocapture"));

// Matches the whole name only; an abbreviation such as "shuf" is not found.
std::optional<OptionId> find_long(std::string_view name) {
  // Without this test an empty name would match the row of -Z, whose long name is empty.
  if (name.empty())
    return std::nullopt;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (kOptionTable[i].long_name == name)
      return static_cast<OptionId>(i);
  }
  return std::nullopt;
}

std::optional<OptionId> find_short(std::string_view letter) {
  // `letter` may be a multi-byte character, which can never equal a one-byte short name.
  if (letter.size() != 1)
    return std::nullopt;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    // Rows without a short letter hold '\0', so they are passed over before comparing; otherwise a
    // NUL byte in the text would match the first of them.
    if (kOptionTable[i].short_name != '\0' && kOptionTable[i].short_name == letter.front()) {
      return static_cast<OptionId>(i);
    }
  }
  return std::nullopt;
}

// Length of the UTF-8 character that starts `text`, so that a short-option
// group with a non-ASCII letter names the whole letter in its refusal. Stray
// bytes count as one character each.
std::size_t character_length(std::string_view text) {
  // `text` must not be empty; both callers check that. The cast matters where char is signed, as
  // bytes from 0x80 up would be negative and fail the comparisons below.
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 1;
  // Tested from the highest range down, since a four-byte lead also satisfies the lower bounds.
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  std::size_t i = 1;
  // Counts only continuation bytes that are really there: 0xC3 0xA9 gives 2, but 0xC3 followed by
  // "x" gives 1. The result is at least 1, so short_group moves forward on each pass.
  while (i < length && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
    ++i;
  return i;
}

bool is_single_character(std::string_view text) {
  // For an argument that starts with '-', this holds only for a lone "-", which run() then keeps
  // as a filter.
  return !text.empty() && character_length(text) == text.size();
}

std::string quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// The message builders take the name as the user wrote it, without its dashes.
std::string unrecognized(std::string_view name) {
  return "Unrecognized option: " + quoted(name);
}
std::string missing_argument(std::string_view name) {
  return "Argument to option " + quoted(name) + " missing";
}
std::string given_twice(std::string_view name) {
  return "Option " + quoted(name) + " given more than once";
}
std::string takes_no_argument(std::string_view name) {
  return "Option " + quoted(name) + " does not take an argument";
}

// Meant for a single run: run() moves the result out of the object. The arguments are only viewed
// and must outlive the parser, while the recorded values are copies.
class ArgumentParser {
 public:
  explicit ArgumentParser(std::span<const std::string> arguments) : arguments_(arguments) {}

  std::expected<ParsedArguments, std::string> run() {
    while (next_ < arguments_.size()) {
      // The cursor moves on before the argument is examined, so a handler that needs a value finds
      // the next unread argument at next_.
      const std::string& argument = arguments_[next_++];
      std::optional<std::string> error;
      if (argument == "--") {
        // The "--" itself is dropped, and what follows becomes filters even if it looks like an
        // option, including a second "--".
        while (next_ < arguments_.size())
          parsed_.add_free(arguments_[next_++]);
      } else if (argument.empty() || argument.front() != '-' || is_single_character(argument)) {
        // Takes the empty argument, text without a leading dash, and a lone "-".
        parsed_.add_free(argument);
      } else if (argument.starts_with("--")) {
        // The bare "--" was dealt with above, so the body passed on has at least one character.
        error = long_option(std::string_view(argument).substr(2));
      } else {
        error = short_group(std::string_view(argument).substr(1));
      }
      if (error)
        return std::unexpected(std::move(*error));
    }
    // parsed_ is a member, so without std::move it would be copied into the result.
    return std::move(parsed_);
  }

 private:
  // `body` is the argument without its leading "--": "name" or "name=value".
  std::optional<std::string> long_option(std::string_view body) {
    // Only the first '=' separates: "--skip=a=b" gives the name "skip" and the value "a=b".
    // Without one, substr takes the whole body as the name.
    const std::size_t equals = body.find('=');
    std::string_view name = body.substr(0, equals);
    // "--=x" names nothing; quote what was written rather than an empty name.
    if (name.empty())
      return unrecognized(body);
    const std::optional<OptionId> id = find_long(name);
    if (!id)
      return unrecognized(name);
    const OptionEntry& entry = option_entry(*id);
    if (equals != std::string_view::npos) {
      // The presence of '=' decides, not the text after it, so "--list=" is refused as well.
      if (!entry.takes_value())
        return takes_no_argument(name);
      // "--skip=" records an empty value and leaves the next argument alone, unlike "--skip"
      // without the '='.
      return record(*id, name, std::string(body.substr(equals + 1)));
    }
    return take_value_or_flag(*id, name);
  }

  // `group` is the argument without its leading "-": one or more letters, the
  // last value-taking one swallowing the rest of the argument as its value.
  std::optional<std::string> short_group(std::string_view group) {
    // In "-qZunstable-options", q is recorded as a flag, then Z takes the remaining
    // "unstable-options" as its value. An '=' after the letter is not removed: "-Z=x" yields the
    // value "=x".
    while (!group.empty()) {
      const std::string_view letter = group.substr(0, character_length(group));
      group.remove_prefix(letter.size());
      const std::optional<OptionId> id = find_short(letter);
      if (!id)
        return unrecognized(letter);
      // With nothing left in the group, as in "-Z" or "-qZ", the value comes from the next
      // argument instead.
      if (option_entry(*id).takes_value() && !group.empty())
        return record(*id, letter, std::string(group));
      if (auto error = take_value_or_flag(*id, letter))
        return error;
    }
    return std::nullopt;
  }

  // A value-taking option without an attached value takes the next argument,
  // whatever it looks like; a flag records its occurrence.
  std::optional<std::string> take_value_or_flag(OptionId id, std::string_view written) {
    // The empty string stands for one occurrence; ParsedArguments::has counts entries, not their
    // content.
    if (!option_entry(id).takes_value())
      return record(id, written, std::string());
    if (next_ >= arguments_.size())
      return missing_argument(written);
    // Advancing the cursor keeps run() from reading the value again as an argument. In "--skip
    // --list", "--list" becomes the filter to skip and no listing is requested.
    return record(id, written, arguments_[next_++]);
  }

  // Each occurrence passes through here, so the duplicate rule covers long, short and grouped
  // forms alike. After "--quiet -q" the message names 'q', the spelling that came second.
  std::optional<std::string> record(OptionId id, std::string_view written, std::string value) {
    if (parsed_.has(id) && !option_entry(id).repeatable)
      return given_twice(written);
    // Reached a second time for the same option only if it is repeatable, so the other options
    // hold at most one value.
    parsed_.add(id, std::move(value));
    return std::nullopt;
  }

  std::span<const std::string> arguments_;
  // Index of the next unread argument; it only grows, and may equal the number of arguments.
  std::size_t next_ = 0;
  ParsedArguments parsed_;
};

}  // namespace

std::string OptionEntry::display_name() const {
  // The name comes without dashes: "test-threads" for --test-threads, "Z" for -Z.
  return long_name.empty() ? std::string(1, short_name) : std::string(long_name);
}

std::expected<ParsedArguments, std::string> parse_arguments(std::span<const std::string> arguments) {
  // A fresh parser for each call, so no occurrences carry over from one command line to another.
  return ArgumentParser(arguments).run();
}

}  // namespace check_harness
