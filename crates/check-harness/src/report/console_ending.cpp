// The end of the console reports: captured output of the listed cases, their
// names, and the summary line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "report/formatters.hpp"
#include "text/text.hpp"

namespace check_harness {
namespace {

// Prints the heading twice: once above the captured outputs, once above the sorted names. The
// first appears even when no member has output, so one silent failure named `a` gives "failures:",
// a blank line, "failures:" again and then the indented `a`.
void write_section(Output& out, std::string_view heading, const std::vector<CompletedCase>& members) {
  out << "\n" << heading << ":\n";
  const bool any_output = std::any_of(members.begin(), members.end(),
                                      [](const CompletedCase& done) { return !done.output.empty(); });
  if (any_output) {
    out << "\n";
    for (const CompletedCase& done : members) {
      if (done.output.empty())
        continue;
      out << "---- " << done.desc.name << " stdout ----\n";
      // Captured bytes may be invalid UTF-8, so they go out in repaired pieces.
      for_each_utf8_lossy_piece(done.output, [&out](std::string_view piece) { out << piece; });
      out << "\n";
    }
  }
  out << "\n" << heading << ":\n";
  // Sorting views leaves `members` in completion order and moves no case; the views point into
  // `members`, which must stay unchanged until the loop below ends.
  std::vector<std::string_view> names;
  names.reserve(members.size());
  for (const CompletedCase& done : members)
    names.emplace_back(done.desc.name);
  std::sort(names.begin(), names.end());
  for (std::string_view name : names)
    out << "    " << name << "\n";
}

}  // namespace

void write_console_ending(const FormatterContext& context, const ConsoleState& state,
                          TimeFailureSection time_failures) {
  Output& out = context.out;
  if (context.options.show_output)
    write_section(out, "successes", state.successes);
  // `failed` counts time-limit failures too, so a run can end as FAILED with no section at all
  // when those are its only failures and `time_failures` is not Listed.
  if (state.failed != 0) {
    if (!state.failures.empty())
      write_section(out, "failures", state.failures);
    if (time_failures == TimeFailureSection::Listed && !state.time_failures.empty())
      write_section(out, "failures (time limit exceeded)", state.time_failures);
  }

  char duration[48];
  std::snprintf(duration, sizeof duration, "%.2fs", std::chrono::duration<double>(state.duration).count());
  // Only `failed` decides the word: a run with no cases, or with nothing but ignored ones, still
  // ends in "ok".
  out << "\ntest result: "
      << (state.failed == 0 ? context.palette.paint("ok", Colour::Green)
                            : context.palette.paint("FAILED", Colour::Red))
      << ". " << std::to_string(state.passed) << " passed; " << std::to_string(state.failed) << " failed; "
      << std::to_string(state.ignored) << " ignored; " << std::to_string(state.measured) << " measured; "
      << std::to_string(state.filtered_out) << " filtered out; finished in " << duration << "\n\n";
}

}  // namespace check_harness
