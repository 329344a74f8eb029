// Fuzzes the harness's command-line parser with argument vectors and an
// environment taken from the input. The input is split on NUL bytes: the
// first piece is the environment, one NAME=VALUE per line; the second is the
// program path; the rest are the arguments. Every vector must parse, ask for
// help, or be refused with one of the harness's fixed messages; nothing may
// crash or throw. The shard settings of an outside runner are read from the
// same environment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/test_runner_settings.hpp"
#include "fuzz_check.hpp"

namespace {

using vorn_fuzz::require;

// '*' stands for any text, possibly empty; everything else is literal.
bool matches(std::string_view pattern, std::string_view text) {
  // Two cursors walk pattern and text, and a mismatch falls back to the latest '*', which then
  // takes one more character. With "a*c" and "abcc", the star first takes nothing, then "b", then
  // "bc", after which the final 'c' matches and both cursors stand at the end.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, so a '*' in a pattern is a wildcard even
    // where the text also has a '*'. `resume` marks where the star's share of the text ends, at
    // first empty.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Going back to the latest star alone is enough: any text an earlier star could take on,
      // this one can take as well.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, so what remains of the pattern may only be stars, each matching nothing.
  // This lets a pattern ending in "but got *" accept a message whose value is empty.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return matches(p, text); });
}

// Kept apart from the full list because these are the only refusals allowed to win over a leading
// --help. refusals() starts from the same list, so a message added here counts in both places.
const std::vector<std::string>& syntax_refusals() {
  static const std::vector<std::string> patterns = {
      "Unrecognized option: '*'",
      "Argument to option '*' missing",
      "Option '*' given more than once",
      "Option '*' does not take an argument",
  };
  return patterns;
}

// Gives one complete message per reason, with no wildcard unless the prefix brings one. Each ends
// in "(error: ...)", a form the quotation check in the fuzz target has to exempt.
std::vector<std::string> number_refusals(const std::string& prefix) {
  std::vector<std::string> patterns;
  for (const char* reason : {"cannot parse integer from empty string", "invalid digit found in string",
                             "number too large to fit in target type"}) {
    patterns.push_back(prefix + " (error: " + reason + ")");
  }
  return patterns;
}

const std::vector<std::string>& refusals() {
  // The lambda runs once, on the first call, and the list is then shared by every later input. It
  // extends a copy, so the syntax list keeps its narrower meaning.
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> all = syntax_refusals();
    const std::string gate = " is only accepted on the nightly compiler with -Z unstable-options";
    for (const char* flag : {"force-run-in-process", "exclude-should-panic", "fail-fast", "report-time",
                             "ensure-time", "shuffle"}) {
      all.push_back(std::string("The \"") + flag + "\" flag" + gate);
    }
    all.push_back("The \"shuffle-seed\" option" + gate);
    all.push_back("The \"json\" format" + gate);
    all.push_back("The \"junit\" format" + gate);
    all.push_back("the option `Z` is only accepted on the nightly compiler");
    all.push_back("Unrecognized option to `Z`");
    for (auto& p : number_refusals("argument for --shuffle-seed must be a number"))
      all.push_back(p);
    for (auto& p : number_refusals("argument for --test-threads must be a number > 0"))
      all.push_back(p);
    all.push_back("the options --include-ignored and --ignored are mutually exclusive");
    all.push_back("argument for --test-threads must not be 0");
    all.push_back("argument for --color must be auto, always, or never (was *)");
    all.push_back("argument for --format must be pretty, terse, json or junit (was *)");
    return all;
  }();
  return patterns;
}

// The leading '*' stands for the name of the setting, so these patterns check the wording of an
// abort but not which variable it blames.
const std::vector<std::string>& setting_aborts() {
  static const std::vector<std::string> patterns = {
      "* is `*`, should be a positive integer.",
      "* is `*`, should be a number.",
      "Duration variable * expected to have 2 numbers separated by comma, but got *",
      "Duration value in variable * is expected to be a number, but got *",
      "Test execution warn time should be less or equal to the critical time",
  };
  return patterns;
}

// The shard settings an outside runner passes: absent, a valid shard, or one
// of these refusals.
void check_shard(const check_harness::EnvLookup& env) {
  static const std::vector<std::string> refusals = {
      "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not",
      "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not",
      "TEST_TOTAL_SHARDS is `*`, should be a positive integer",
      "TEST_SHARD_INDEX is `*`, should be an integer below TEST_TOTAL_SHARDS (*)",
  };
  // The result has two layers: an outer error for refused settings, and inside a success an
  // optional that is empty when no shard was asked for. `!shard` tests the outer layer, `*shard`
  // the inner one.
  auto shard = check_harness::read_shard_settings(env);
  if (!shard) {
    if (!matches_any(refusals, shard.error())) {
      std::fprintf(stderr, "shard refusal: %s\n", shard.error().c_str());
      vorn_fuzz::violated("bad shard settings are refused with a fixed message");
    }
    return;
  }
  // Being given means being present, not being non-empty: a line "TEST_SHARD_INDEX=" counts, so an
  // empty value beside a given total must have been refused above rather than treated as absent.
  const bool both = env("TEST_TOTAL_SHARDS").has_value() && env("TEST_SHARD_INDEX").has_value();
  require(shard->has_value() == both, "a shard exists exactly when both settings are given");
  if (*shard)
    require((*shard)->total > 0 && (*shard)->index < (*shard)->total, "a shard index lies below the total");
}

// Always returns at least one piece, even for empty input, and the caller's front() relies on
// that. Neighbouring or trailing NULs give empty pieces, so empty arguments get tested too.
std::vector<std::string> split_on_nul(std::string_view input) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = input.find('\0', start);
    pieces.emplace_back(
        input.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
    if (stop == std::string_view::npos)
      return pieces;
    // After a trailing NUL, `start` equals the input's size. substr still accepts that position,
    // and the next round adds an empty piece and ends.
    start = stop + 1;
  }
}

// The transparent std::less<> lets the lookup search by string_view without building a string.
std::map<std::string, std::string, std::less<>> parse_environment(std::string_view block) {
  std::map<std::string, std::string, std::less<>> settings;
  while (!block.empty()) {
    // find returns npos on a last line without a line end; min turns that into the length of the
    // rest.
    const std::size_t end = std::min(block.find('\n'), block.size());
    const std::string_view line = block.substr(0, end);
    // The first '=' divides name from value, so "A=b=c" sets A to "b=c". A line without '=' is
    // dropped, and emplace keeps the first value when a name comes twice.
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos)
      settings.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    // The clamp matters on a last line without a line end, where end + 1 would be one past the
    // size and remove_prefix would be undefined.
    block.remove_prefix(std::min(end + 1, block.size()));
  }
  return settings;
}

// A comparable summary of a parse result, to show the parser is a function of
// its inputs.
std::string describe(const check_harness::ParseResult& result) {
  // The variant index comes first so that two kinds of result carrying the same text still differ.
  std::string text = std::to_string(result.index()) + ":";
  if (const auto* help = std::get_if<check_harness::HelpRequested>(&result))
    text += help->text;
  if (const auto* error = std::get_if<check_harness::CommandLineError>(&result))
    text += error->message;
  if (const auto* abort = std::get_if<check_harness::SettingAbort>(&result))
    text += abort->message;
  if (const auto* options = std::get_if<check_harness::RunOptions>(&result)) {
    for (const auto& filter : options->filters)
      text += filter + '\n';
    // `skip` enters by its count alone, and 0 stands for an unset thread count, a value
    // check_options rejects as a real one. A field of RunOptions takes part in the repeat
    // comparison only if it is added here.
    text += std::to_string(options->skip.size()) + (options->list ? "L" : "l") +
            (options->exact ? "E" : "e") + std::to_string(static_cast<int>(options->format)) +
            std::to_string(options->test_threads.value_or(0));
  }
  return text;
}

// Needs a non-empty `args`, since the program path at the front is stepped over with begin() + 1.
void check_options(const check_harness::RunOptions& options, const std::vector<std::string>& args,
                   const check_harness::EnvLookup& env) {
  using check_harness::OutputFormat;
  require(!options.test_threads || *options.test_threads > 0, "a thread count is positive");
  const bool experimental = options.format == OutputFormat::Json || options.format == OutputFormat::Junit ||
                            options.shuffle || options.shuffle_seed || options.fail_fast ||
                            options.exclude_should_panic || options.force_run_in_process ||
                            options.time_options.has_value();
  require(!experimental || options.allow_unstable, "experimental options are accepted only behind the gate");
  // Every filter is a whole argument of its own.
  for (const auto& filter : options.filters) {
    require(std::find(args.begin() + 1, args.end(), filter) != args.end(),
            "a filter is one of the arguments");
  }
  // The comparison is strict because args also counts the program path: three entries leave room
  // for at most two filters.
  require(options.filters.size() < args.size(), "there are no more filters than arguments");
  if (const auto* time = options.time_options ? &*options.time_options : nullptr) {
    require(time->unit.warn <= time->unit.critical && time->integration.warn <= time->integration.critical &&
                time->doctest.warn <= time->doctest.critical,
            "warn thresholds never exceed critical ones");
  }

  auto concurrency = check_harness::resolve_concurrency(options, env);
  if (concurrency) {
    require(*concurrency > 0, "concurrency is positive");
    if (options.test_threads)
      require(*concurrency == *options.test_threads, "--test-threads decides the concurrency");
  } else {
    // The option overrides the environment, so resolving may fail only when --test-threads was not
    // given and a setting had to be read.
    require(!options.test_threads, "--test-threads leaves no setting to refuse");
    require(matches("* is `*`, should be a positive integer.", concurrency.error().message),
            "a bad thread-count setting is refused with its message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces = split_on_nul(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto settings = parse_environment(pieces.front());
  std::vector<std::string> args(pieces.begin() + 1, pieces.end());
  // Input without a NUL holds only the environment. The checks below use args.front() and
  // args.begin() + 1, so a program name must exist.
  if (args.empty())
    args.emplace_back("vorn-elf-check");

  // Holds `settings` by reference, so the map must outlive every use of the lookup. A missing name
  // gives nullopt, while a name with nothing after '=' gives an empty string.
  const check_harness::EnvLookup env = [&settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    if (found == settings.end())
      return std::nullopt;
    return found->second;
  };

  // Runs before parsing because help, refusals and aborts return early below, and the shard
  // settings do not depend on the arguments.
  check_shard(env);

  const check_harness::ParseResult result = check_harness::parse_command_line(args, env);
  require(describe(check_harness::parse_command_line(args, env)) == describe(result),
          "the same arguments and settings give the same result");

  if (const auto* help = std::get_if<check_harness::HelpRequested>(&result)) {
    require(help->text.starts_with("Usage: " + args.front() + " [OPTIONS] [FILTERS...]\n"),
            "help starts with the usage line naming the program");
    return 0;
  }
  if (const auto* error = std::get_if<check_harness::CommandLineError>(&result)) {
    if (!matches_any(refusals(), error->message)) {
      std::fprintf(stderr, "refusal: %s\n", error->message.c_str());
      vorn_fuzz::violated("a refusal uses one of the fixed messages");
    }
    // A refusal that quotes what it refused quotes part of an argument.
    const std::size_t open = error->message.find_first_of("'(");
    // Only a message that ends with its quotation is examined. "Option 'x' given more than once"
    // goes on after the closing quote and is passed over.
    if (open != std::string::npos && (error->message.ends_with("'") || error->message.ends_with(")"))) {
      // Cuts off both delimiters. For "Unrecognized option: 'x'", open is 21 and the size 24, so
      // one character from position 22 is kept.
      std::string quoted = error->message.substr(open + 1, error->message.size() - open - 2);
      if (quoted.starts_with("was "))
        quoted.erase(0, 4);
      // A substring search, since the refused value may be only part of an argument, as in
      // "--color=blue" refused with "(was blue)".
      const bool found = std::any_of(args.begin() + 1, args.end(), [&](const std::string& arg) {
        return arg.find(quoted) != std::string::npos;
      });
      // Number refusals end in a parenthesis that gives a reason, not the user's text, so it need
      // not occur in any argument.
      if (!found && !quoted.starts_with("error: ")) {
        std::fprintf(stderr, "refusal: %s\n", error->message.c_str());
        vorn_fuzz::violated("a refusal quotes a part of the arguments");
      }
    }
    // Help wins over everything but a syntax error.
    if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h"))
      require(matches_any(syntax_refusals(), error->message), "help is refused only for bad syntax");
    return 0;
  }
  if (const auto* abort = std::get_if<check_harness::SettingAbort>(&result)) {
    if (!matches_any(setting_aborts(), abort->message)) {
      std::fprintf(stderr, "abort: %s\n", abort->message.c_str());
      vorn_fuzz::violated("a bad setting aborts with one of the fixed messages");
    }
    return 0;
  }
  // Only the first argument is judged, because no option stands before it that could claim
  // "--help" as its value.
  require(!(args.size() > 1 && (args[1] == "--help" || args[1] == "-h")), "help is never ignored");
  // std::get throws if the result holds anything but RunOptions, so an alternative not handled
  // above would end the run here as a failure.
  check_options(std::get<check_harness::RunOptions>(result), args, env);
  return 0;
}
