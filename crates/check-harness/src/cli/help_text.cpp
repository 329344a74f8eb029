/*
 * Assembles the help text in one string: a usage line, a row for each visible entry of the option
 * table, then two fixed blocks of notes. The rows follow the table by themselves, whereas the
 * fixed blocks name options and settings literally and must be edited by hand when those change.
 */
#include "cli/help_text.hpp"

#include "cli/option_table.hpp"

namespace check_harness {

namespace {

// Descriptions start in this column; a longer row heading gets a line of its own.
constexpr std::size_t kDescriptionColumn = 24;

// Wrapped by hand and appended unchanged; the indentation logic in append_row does not apply to
// it.
constexpr std::string_view kUsageNotes =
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
    "Logging is not captured by default.\n";

constexpr std::string_view kTestAttributes =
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

// Writes the heading first, then measures it to place the description. For "help" the heading is 4
// spaces, "-h, " and "--help ", 15 characters, so 9 spaces of padding follow. For "test-threads"
// with its value hint it is 32 characters, so the description starts on the next line.
void append_row(std::string& text, const OptionEntry& entry) {
  // `text` already holds the earlier rows, so the width has to be measured from here.
  const std::size_t row_start = text.size();
  text += "    ";
  if (entry.short_name != '\0') {
    text += '-';
    text += entry.short_name;
    // "-h, " is four characters wide, the same as the blank filler used when there is no short
    // letter, so long names line up in either case.
    text += entry.long_name.empty() ? " " : ", ";
  } else {
    text += "    ";
  }
  if (!entry.long_name.empty()) {
    text += "--";
    text += entry.long_name;
    text += ' ';
  }
  text += entry.value_hint;

  const std::size_t width = text.size() - row_start;
  // A heading of exactly 24 characters also gets its own line, as no padding would be left before
  // the description.
  if (width < kDescriptionColumn) {
    text.append(kDescriptionColumn - width, ' ');
  } else {
    text += '\n';
    text.append(kDescriptionColumn, ' ');
  }
  for (char c : entry.description) {
    text += c;
    // Continuation lines are indented here, so descriptions in the table carry no indentation of
    // their own. One that ended in a newline would leave a line of bare spaces.
    if (c == '\n')
      text.append(kDescriptionColumn, ' ');
  }
  text += '\n';
}

}  // namespace

std::string help_text(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionEntry& entry : kOptionTable) {
    // Hidden entries are skipped only here; the parser still accepts them.
    if (!entry.hidden)
      append_row(text, entry);
  }
  text += '\n';
  text += kUsageNotes;
  text += '\n';
  text += kTestAttributes;
  return text;
}

}  // namespace check_harness
