/*
 * Turns the program's arguments into RunSettings and writes the help text. read_command_line goes
 * through the words once from left to right: the runner's own options set fields, the harness's
 * options are collected to be passed on, and what remains becomes a test spec. A repeated option
 * with a single setting keeps its last value, while sections, specs and exclusive specs add up.
 * The first error ends the reading with a message, leaving the settings partly filled. Rules that
 * join several options are applied after the loop, so the order of the words does not matter to
 * them.
 */
#include "command_line.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Catch::Detail {
namespace {

// The harness's options that take a value, and those that do not.
const char* const kHarnessValued[] = {"--test-threads", "--logfile",      "--skip", "--color",
                                      "--format",       "--shuffle-seed", "-Z"};
// The list an option stands in decides whether the next argument is consumed. An option with a
// value placed here would leave that value to be read as a test spec.
const char* const kHarnessFlags[] = {"--no-capture",  "--nocapture", "--show-output",     "--report-time",
                                     "--ensure-time", "--shuffle",   "--fail-fast",       "-q",
                                     "--quiet",       "--test",      "--include-ignored", "--ignored",
                                     "--exact"};

// The count comes separately because an array passed as a pointer no longer knows its length.
bool is_one_of(const std::string& word, const char* const* first, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    if (word == first[index])
      return true;
  }
  return false;
}

// Accepts decimal digits alone. Signs and spaces are refused first because strtoull would take
// them, turning "-1" into a huge number. On false the value is left as it was.
bool parse_number(const std::string& text, unsigned long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // A number too large for the type comes back as the largest unsigned long long, not as an error.
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

// Returns nothing on success and otherwise the message to show. Callers should not use the
// settings after a message, since options read before the error have already been stored.
std::optional<std::string> read_command_line(const std::vector<std::string>& arguments,
                                             RunSettings& settings) {
  // Kept apart from the mode until the loop ends, so that an explicit --bench or --skip-benchmarks
  // wins wherever it stands.
  bool measure_asked = false;  // by a --benchmark-* option
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    std::string word = arguments[at];
    std::string value;
    bool has_value = false;
    if (word.rfind("--", 0) == 0) {
      // Splits at the first "=", so "--out=a=b" gives the word "--out" and the value "a=b". Words
      // without two leading dashes stay whole, which lets a test name contain "=".
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
        word.erase(equals);
        has_value = true;
      }
    }
    // The value of an option: after "=", or the next argument.
    const auto take_value = [&]() -> std::optional<std::string> {
      if (has_value)
        return value;
      // Advancing the loop's own index keeps the value from being read again as a word. An option
      // must call this once, as a second call would consume another argument. The next argument is
      // taken even when it starts with a dash: "-o -s" names the file "-s".
      if (at + 1 < arguments.size())
        return arguments[++at];
      return std::nullopt;
    };
    const auto missing = [&] { return "expected a value after " + word; };

    if (word.empty())
      continue;  // CMake's discovery passes empty arguments for options it leaves unset
    if (word == "-h" || word == "-?" || word == "--help") {
      settings.help = true;
    } else if (word == "-l" || word == "--list-tests") {
      settings.list_tests = true;
    } else if (word == "--list-test-names-only") {
      settings.list_names = true;
    } else if (word == "-t" || word == "--list-tags") {
      settings.list_tags = true;
    } else if (word == "--list-reporters") {
      settings.list_reporters = true;
    } else if (word == "--list-listeners") {
      settings.list_reporters = false;
    } else if (word == "-s" || word == "--success") {
      settings.show_success = true;
    } else if (word == "-e" || word == "--nothrow") {
      settings.no_throw = true;
    } else if (word == "-#" || word == "--filenames-as-tags") {
      settings.filenames_as_tags = true;
    } else if (word == "-a" || word == "--abort") {
      // The same as "-x 1".
      settings.abort_after = 1;
    } else if (word == "-b" || word == "--break" || word == "-i" || word == "--invisibles" ||
               word == "--libidentify" || word == "--allow-running-no-tests") {
      // Accepted; nothing in this runner changes with them.
    } else if (word == "--bench") {
      settings.benchmarks.mode = BenchmarkSettings::Mode::Measure;
    } else if (word == "--skip-benchmarks") {
      settings.benchmarks.mode = BenchmarkSettings::Mode::Skip;
    } else if (word == "--benchmark-no-analysis") {
      settings.benchmarks.analysis = false;
      measure_asked = true;
    } else if (word == "--benchmark-samples" || word == "--benchmark-resamples" ||
               word == "--benchmark-warmup-time") {
      // Zero is refused for samples and resamples but allowed for the warm-up, which then lasts
      // just until a batch is long enough to time.
      const auto count = take_value();
      unsigned long long number = 0;
      if (!count || !parse_number(*count, number) || (number == 0 && word != "--benchmark-warmup-time"))
        return "expected a number greater than 0 after " + word;
      if (word == "--benchmark-samples")
        settings.benchmarks.samples = static_cast<std::size_t>(number);
      else if (word == "--benchmark-resamples")
        settings.benchmarks.resamples = static_cast<std::size_t>(number);
      else
        settings.benchmarks.warmup_ms = number;
      measure_asked = true;
    } else if (word == "--benchmark-confidence-interval") {
      const auto level = take_value();
      char* end = nullptr;
      const double number = level ? std::strtod(level->c_str(), &end) : 0;
      // The whole text must be a number: an end still at the start means nothing was read, and a
      // character left at the end refuses "0.9x". Writing the range as a negated test also refuses
      // "nan", for which both comparisons are false. A percentage such as 95 is out of range.
      if (!level || end == level->c_str() || *end != '\0' || !(number > 0 && number < 1))
        return "expected a number between 0 and 1 after " + word;
      settings.benchmarks.confidence = number;
      measure_asked = true;
    } else if (word == "-x" || word == "--abortx") {
      const auto count = take_value();
      unsigned long long number = 0;
      if (!count || !parse_number(*count, number))
        return "expected a number after " + word;
      // Zero has to be refused here because an abort limit of 0 means that the run never stops
      // early.
      if (number == 0)
        return "expected a number greater than 0 after " + word;
      settings.abort_after = static_cast<std::size_t>(number);
    } else if (word == "-c" || word == "--section") {
      const auto name = take_value();
      if (!name)
        return missing();
      // Each -c names one level deeper: "-c outer -c inner" gives the path outer, inner, which
      // filtered_out compares with a section's depth.
      settings.section_filters.push_back(*name);
    } else if (word == "-o" || word == "--out") {
      const auto path = take_value();
      if (!path)
        return missing();
      settings.output_file = *path;
    } else if (word == "-r" || word == "--reporter") {
      const auto name = take_value();
      if (!name)
        return missing();
      std::string reporter = *name;
      // Options may follow the name after "::". For "xml::out=r.xml" the name becomes "xml", the
      // rest is "::out=r.xml", and the 6 characters of "::out=" are skipped to leave "r.xml".
      // Everything after that mark belongs to the path, and a rest without it is dropped.
      const std::size_t options = reporter.find("::");
      if (options != std::string::npos) {
        const std::string rest = reporter.substr(options);
        reporter.erase(options);
        const std::size_t out = rest.find("::out=");
        if (out != std::string::npos)
          settings.output_file = rest.substr(out + 6);
      }
      // A reporter added to the runner has to be added to this test and to the help text as well.
      if (reporter != "console" && reporter != "compact" && reporter != "junit" && reporter != "xml")
        return "unrecognised reporter, '" + reporter + "'. Check available with --list-reporters";
      settings.reporter = reporter;
    } else if (word == "-d" || word == "--durations") {
      const auto answer = take_value();
      if (!answer || (*answer != "yes" && *answer != "no"))
        return "expected yes or no after " + word;
      settings.durations = *answer == "yes";
    } else if (word == "--order") {
      const auto order = take_value();
      if (!order)
        return missing();
      if (*order == "decl")
        settings.order = Order::Declared;
      else if (*order == "lex")
        settings.order = Order::Lexical;
      else if (*order == "rand")
        settings.order = Order::Random;
      else
        return "unrecognised ordering: '" + *order + "'";
    } else if (word == "--rng-seed") {
      const auto seed = take_value();
      unsigned long long number = 0;
      if (!seed)
        return missing();
      if (*seed == "time" || *seed == "random-device") {
        // Both words read the clock, and the cast keeps the low 32 bits of its count.
        settings.seed =
            static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
      } else if (parse_number(*seed, number)) {
        // The seed also keeps just its low 32 bits, so 4294967297 gives the same seed as 1.
        settings.seed = static_cast<std::uint32_t>(number);
      } else {
        return "Error: could not parse seed: '" + *seed + "'";
      }
    } else if (word == "--use-colour" || word == "--colour-mode") {
      const auto mode = take_value();
      if (!mode)
        return missing();
      // Words outside the two groups fall through to "auto" without an error, unlike an unknown
      // ordering or reporter.
      if (*mode == "yes" || *mode == "ansi" || *mode == "default")
        settings.colour = "always";
      else if (*mode == "no" || *mode == "none")
        settings.colour = "never";
      else
        settings.colour = "auto";
    } else if (word == "--shard-count" || word == "--shard-index") {
      const auto number_text = take_value();
      unsigned long long number = 0;
      if (!number_text || !parse_number(*number_text, number))
        return "expected a number after " + word;
      if (word == "--shard-count") {
        // Zero is caught here for a message of its own. Whether the index fits the count has to
        // wait for the end of the loop, as either option may come first.
        if (number == 0)
          return "The shard count must be greater than 0";
        settings.shard_count = static_cast<std::size_t>(number);
      } else {
        settings.shard_index = static_cast<std::size_t>(number);
      }
    } else if (word == "--exclusive") {
      const auto spec = take_value();
      if (!spec)
        return missing();
      settings.exclusive.push_back(*spec);
    } else if (word == "-f" || word == "--input-file") {
      const auto path = take_value();
      if (!path)
        return missing();
      std::ifstream file(*path);
      if (!file)
        return "Unable to load input file: " + *path;
      std::string line;
      while (std::getline(file, line)) {
        // getline removes the "\n" alone, so a file with Windows line ends would otherwise leave a
        // "\r" at the end of each name.
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        // Empty lines and lines starting with "#" are skipped. Any other line becomes one spec,
        // put in quotes unless it already begins with one: the line a, b is stored as "a, b" with
        // the quotes around it.
        if (!line.empty() && line[0] != '#')
          settings.specs.push_back(line.front() == '"' ? line : "\"" + line + "\"");
      }
    } else if (word == "-n" || word == "--name" || word == "-w" || word == "--warn" || word == "-v" ||
               word == "--verbosity" || word == "--wait-for-keypress" || word == "-D" ||
               word == "--min-duration" || word == "--reporter-option") {
      // The value is read and dropped. Without that, the 2 of "-v 2" would be taken for a test
      // spec.
      if (!take_value())
        return missing();
    } else if (is_one_of(word, kHarnessValued, std::size(kHarnessValued))) {
      const auto given = take_value();
      if (!given)
        return missing();
      // Passed on as two arguments however it was written: "--skip=slow" becomes "--skip" and
      // "slow".
      settings.harness_arguments.push_back(word);
      settings.harness_arguments.push_back(*given);
    } else if (is_one_of(word, kHarnessFlags, std::size(kHarnessFlags))) {
      settings.harness_arguments.push_back(word);
    } else if (word[0] == '-' && word.size() > 1 && word != "-" && word[1] != ' ' &&
               word.rfind("-#", 0) != 0) {
      // Reached after every known option has been tried, so new options belong above it. A lone
      // "-" or a dash followed by a space is not refused and becomes a spec. The message quotes
      // the argument itself because the word has lost any "=value" by now.
      return "Unrecognised token: " + arguments[at];
    } else {
      settings.specs.push_back(arguments[at]);
    }
  }
  // A --benchmark-* option implies measuring, but it changes the default mode alone:
  // "--skip-benchmarks --benchmark-samples 5" still skips.
  if (measure_asked && settings.benchmarks.mode == BenchmarkSettings::Mode::Once)
    settings.benchmarks.mode = BenchmarkSettings::Mode::Measure;
  // The variable adds one spec to those given by --exclusive and replaces none; an empty value
  // counts as unset.
  if (const char* exclusive = std::getenv("VORN_CATCH2_EXCLUSIVE");
      exclusive != nullptr && *exclusive != '\0')
    settings.exclusive.emplace_back(exclusive);
  // Shards are numbered from 0: with a count of 3 the indexes 0, 1 and 2 are accepted, and 3 is an
  // error.
  if (settings.shard_index >= settings.shard_count)
    return "The shard index must be less than the shard count";
  return std::nullopt;
}

// The defaults in parentheses are plain text, not read from BenchmarkSettings, so a changed
// default must be changed here too. The same goes for an option added to read_command_line.
std::string help_text(const std::string& program) {
  return "usage: " + program +
         " [TEST SPEC...] [OPTIONS]\n"
         "\n"
         "A test spec is a case's name (* at either end for any text), a [tag] or\n"
         "[tag][tag] (every tag), ~ before either to leave cases out, and a comma\n"
         "between alternatives. Without one, every case not hidden runs.\n"
         "\n"
         "  -h, -?, --help                   this text\n"
         "  -l, --list-tests                 the selected cases and their tags\n"
         "  --list-test-names-only           the selected cases' names, one a line\n"
         "  -t, --list-tags                  the tags of the selected cases\n"
         "  --list-reporters                 the reports -r chooses from\n"
         "  -r, --reporter NAME              console, compact, junit or xml\n"
         "  -o, --out PATH                   write the report to PATH\n"
         "  -s, --success                    show the output of passing cases too\n"
         "  -a, --abort; -x, --abortx N      stop at the first (N-th) failed check: it ends\n"
         "                                   its case, and no case starts after it\n"
         "  -c, --section NAME               run only the section NAME; repeat it for the\n"
         "                                   sections inside, outermost first\n"
         "  -e, --nothrow                    skip the exception checks\n"
         "  -d, --durations yes|no           show each case's time\n"
         "  -f, --input-file PATH            test specs from a file, one a line\n"
         "  -#, --filenames-as-tags          tag each case [#file] by its source file\n"
         "  --order decl|lex|rand            the order cases start in\n"
         "  --rng-seed time|NUMBER           the seed of shuffling and random generators\n"
         "  --use-colour yes|no|auto         colour in the report\n"
         "  --shard-count N --shard-index I  run the I-th of N shares of the cases\n"
         "  --bench                          measure each BENCHMARK (as does any option\n"
         "                                   below but the last), one case at a time\n"
         "  --benchmark-samples N            samples per benchmark (100)\n"
         "  --benchmark-resamples N          resamples of the bootstrap (100000)\n"
         "  --benchmark-confidence-interval X\n"
         "                                   confidence of the intervals (0.95)\n"
         "  --benchmark-warmup-time MS       warm-up before the samples (100)\n"
         "  --benchmark-no-analysis          mean and deviation only, no intervals\n"
         "  --skip-benchmarks                leave BENCHMARK bodies out\n"
         "  --exclusive SPEC                 the cases SPEC selects run with no other beside\n"
         "                                   them (also VORN_CATCH2_EXCLUSIVE)\n"
         "\n"
         "The harness's own options work beside them: --test-threads N, --no-capture,\n"
         "--show-output, --format, --color, --fail-fast, -q.\n";
}

}  // namespace Catch::Detail
