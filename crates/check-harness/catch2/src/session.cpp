// Catch::Session: reads the framework's command line, lists, or hands the
// selected cases to the harness, which runs them in parallel with their
// output captured.
#include <catch2/compat/session.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <check_harness/case_traits.hpp>
#include <check_harness/check_harness.hpp>
#include <check_harness/run_cases.hpp>
#include <check_harness/run_settings.hpp>

#include "case_run.hpp"
#include "command_line.hpp"
#include "listing.hpp"
#include "test_case.hpp"
#include "test_spec.hpp"
#include "xml_report.hpp"

namespace Catch {
namespace Detail {
namespace {

// A process's exit status keeps only eight bits, so 256 listed cases would otherwise read as 0.
int capped(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, 255));
}

// Flushes at once, so the text precedes anything later written straight to the descriptor.
void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The descriptors the harness is handed: they point into the test cases,
// and live to the end of the process, since a case left running by
// --fail-fast may still read its own.
struct HarnessCases {
  // Traits hold a pointer into a string here, and each check a pointer to its traits. A deque
  // leaves existing elements in place as it grows at the end, where a vector would move them and
  // break those pointers.
  std::deque<std::string> tags;
  std::deque<check_harness::CaseTraits> traits;
  std::vector<check_harness::CheckCase> cases;
};

HarnessCases& harness_cases() {
  // Allocated and never deleted, so no destructor takes the storage away at exit.
  static HarnessCases* cases = new HarnessCases;
  return *cases;
}

// "a b" for the tags [a][b], for the harness's own @tag filters.
std::string harness_tags(const TestCase& test) {
  std::string words;
  for (std::string tag : test.tags) {
    if (tag == ".")
      continue;
    // Spaces separate the words of the result, so a space within a tag has to go: [slow io][db]
    // gives "slow_io db".
    std::replace(tag.begin(), tag.end(), ' ', '_');
    if (!words.empty())
      words += ' ';
    words += tag;
  }
  return words;
}

// Returns an empty string when all names differ. Only the name counts, so the same name under two
// fixture classes is a duplicate as well.
std::string duplicate_error(const std::vector<TestCase>& cases) {
  std::map<std::string, const TestCase*> seen;
  for (const TestCase& test : cases) {
    // emplace leaves an existing entry alone, so on a clash `at` still points to the first
    // declaration, which the message gives before the second.
    const auto [at, fresh] = seen.emplace(test.name, &test);
    if (!fresh) {
      return "error: the test case \"" + test.name + "\" is declared twice (" + at->second->file + ":" +
             std::to_string(at->second->line) + " and " + test.file + ":" + std::to_string(test.line) + ")";
    }
  }
  return {};
}

// Keeps the file name without its directory and last extension: "src/net.test.cpp" becomes
// "#net.test".
std::string file_tag(const std::string& path) {
  std::string file = path;
  const std::size_t slash = file.find_last_of("/\\");
  if (slash != std::string::npos)
    file.erase(0, slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string::npos)
    file.erase(dot);
  return "#" + file;
}

// Points standard output at `path` for the scope's life.
class OutputRedirect {
 public:
  explicit OutputRedirect(const std::string& path) {
    if (path.empty())
      return;
    // Text still in the buffer belongs to the old target, so it has to leave before the descriptor
    // changes.
    std::fflush(stdout);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // `saved_` stays -1, which tells failed() about the error and the destructor that there is
    // nothing to restore.
    if (file < 0)
      return;
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
  }
  OutputRedirect(const OutputRedirect&) = delete;
  OutputRedirect& operator=(const OutputRedirect&) = delete;
  ~OutputRedirect() {
    if (saved_ < 0)
      return;
    // Sends the end of the report to the file before the old output returns; without this flush it
    // would appear on the restored one.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // An empty path asked for no redirection, so it does not count as a failure.
  bool failed(const std::string& path) const { return !path.empty() && saved_ < 0; }

 private:
  int saved_ = -1;
};

// Gives an empty string for a file that cannot be opened.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Translates the selected cases and the settings into the harness's descriptors and arguments,
// runs them, then delivers the document of the xml or junit reporter. Returns the harness's
// status, or 1 when the report cannot be opened.
int run_selected(const RunSettings& settings, const std::vector<const TestCase*>& selected,
                 const std::string& program) {
  HarnessCases& handed = harness_cases();
  // Only the descriptors are cleared. Tags and traits from an earlier run stay, as a case still
  // running may read them.
  handed.cases.clear();
  const TestSpec exclusive(settings.exclusive);
  for (const TestCase* test : selected) {
    check_harness::CaseTraits& traits = handed.traits.emplace_back();
    // The pointer is taken from the stored string; one into the temporary would dangle after this
    // statement.
    traits.tags = handed.tags.emplace_back(harness_tags(*test)).c_str();
    // Every case gets the same body, so this pointer is what tells them apart.
    traits.context = test;
    traits.body = &run_test_case;
    check_harness::CheckCase check;
    check.name = test->name.c_str();
    check.source_path = test->file.c_str();
    check.start_line = check.end_line = test->line;
    check.traits = &traits;
    // An unset list must not reach matches(): run_session puts an empty spec to it as well, to
    // select the cases of a plain run.
    check.exclusive = !exclusive.empty() && exclusive.matches(*test);
    handed.cases.push_back(check);
  }

  std::vector<std::string> arguments{program};
  bool unstable = false;
  // Measured benchmarks write their figures into their case's output, shown
  // for passing cases too, and are measured one case at a time unless the
  // command line asks for threads.
  const bool measuring = settings.benchmarks.mode == BenchmarkSettings::Mode::Measure;
  const auto given = [&](const char* option) {
    return std::find(settings.harness_arguments.begin(), settings.harness_arguments.end(), option) !=
           settings.harness_arguments.end();
  };
  // An option the user already passed is not added a second time.
  if ((settings.show_success || measuring) && !given("--show-output"))
    arguments.emplace_back("--show-output");
  if (measuring && !given("--test-threads")) {
    arguments.emplace_back("--test-threads");
    arguments.emplace_back("1");
  }
  if (settings.reporter == "compact")
    arguments.emplace_back("-q");
  if (settings.colour) {
    arguments.emplace_back("--color");
    arguments.push_back(*settings.colour);
  }
  // At the first failed check, the case holding it is the first to fail:
  // the harness stops there. A later limit leaves the harness to run on, and
  // the cases that start after it skip themselves.
  if (settings.abort_after == 1) {
    arguments.emplace_back("--fail-fast");
    unstable = true;
  }
  if (settings.durations) {
    arguments.emplace_back("--report-time");
    unstable = true;
  }
  // The user's harness options follow the derived ones, in the order they were given.
  arguments.insert(arguments.end(), settings.harness_arguments.begin(), settings.harness_arguments.end());
  // The two options marked above are passed along with the harness's switch for unstable options.
  // The variable is set without overwriting, so a value already in the environment stays.
  if (unstable) {
    arguments.emplace_back("-Z");
    arguments.emplace_back("unstable-options");
    ::setenv("VORN_CHECK_UNSTABLE", "1", 0);
  }

  // The JUnit document is the harness's document for CI, the xml one is
  // written from each finished case; the report either replaces on standard
  // output goes nowhere then.
  const bool xml = settings.reporter == "xml";
  const bool junit = settings.reporter == "junit";
  // With no reporter chosen that writes a document, the output file receives the harness's own
  // report. Under junit, "-o out.xml" makes out.xml the document and leaves standard output alone;
  // without it the document goes to a scratch file and the report to /dev/null.
  std::string document = settings.output_file;
  std::string report_file = settings.output_file;
  if (junit) {
    if (document.empty()) {
      char scratch[] = "/tmp/vorn-catch2-junit-XXXXXX";
      // mkstemp fills in the X's and creates the file. Only the name is needed from here on, so
      // the descriptor is closed.
      const int made = ::mkstemp(scratch);
      if (made >= 0)
        ::close(made);
      document = scratch;
    }
    ::setenv("XML_OUTPUT_FILE", document.c_str(), 1);
    report_file = settings.output_file.empty() ? "/dev/null" : std::string();
  } else if (xml) {
    report_file = "/dev/null";
  }
  // Declared outside the block below because the document is built from it after the run.
  XmlReport xml_report(selected);
  check_harness::RunSettings run_settings;
  run_settings.arguments = arguments;
  if (xml)
    run_settings.listener = &xml_report;
  int status = 0;
  {
    // The block ends the redirection before any document is printed; otherwise that text would
    // follow the report to /dev/null.
    const OutputRedirect redirect(report_file);
    if (redirect.failed(report_file)) {
      std::fprintf(stderr, "error: cannot open %s for the report\n", report_file.c_str());
      return 1;
    }
    status = check_harness::run_cases(handed.cases.data(), handed.cases.size(), run_settings);
  }
  if (xml) {
    // The totals are read after run_cases has returned, so they cover the checks of the run.
    const std::string text = xml_report.document(program, check_totals());
    if (settings.output_file.empty()) {
      print(text);
    } else if (std::FILE* file = std::fopen(settings.output_file.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    } else {
      std::fprintf(stderr, "error: cannot open %s for the report\n", settings.output_file.c_str());
      return 1;
    }
  }
  // With no output file named, the scratch document is copied to standard output and then removed.
  if (junit && settings.output_file.empty()) {
    print(read_file(document));
    ::unlink(document.c_str());
  }
  return status;
}

}  // namespace

// Carries out one command line in a fixed order: help, the duplicate check, filename tags,
// selection, ordering, sharding, and then either listings or a run. A duplicate name stops
// listings too, while help still works.
int run_session(const RunSettings& settings, const std::string& program) {
  if (settings.help) {
    print(help_text(program));
    return 0;
  }
  std::vector<TestCase>& cases = test_cases();
  const std::string duplicate = duplicate_error(cases);
  if (!duplicate.empty()) {
    std::fprintf(stderr, "%s\n", duplicate.c_str());
    return 1;
  }
  // Has to precede the selection, so that a spec can name these tags. The search keeps a second
  // session in the same process from adding them again.
  if (settings.filenames_as_tags) {
    for (TestCase& test : cases) {
      const std::string tag = file_tag(test.file);
      if (std::find(test.tags.begin(), test.tags.end(), tag) == test.tags.end())
        test.tags.push_back(tag);
    }
  }
  const TestSpec spec(settings.specs);
  std::vector<const TestCase*> selected;
  for (const TestCase& test : cases) {
    // --nothrow leaves out the cases marked [!throws] as well as the checks.
    if (spec.matches(test) && !(settings.no_throw && test.throws))
      selected.push_back(&test);
  }
  if (settings.order == Order::Lexical) {
    // Names are unique by this point, so the order is fully determined by them.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const TestCase* left, const TestCase* right) { return left->name < right->name; });
  } else if (settings.order == Order::Random) {
    // The seed alone drives the shuffle: the same build with the same selection and seed repeats
    // the order.
    std::mt19937 engine(settings.seed);
    std::shuffle(selected.begin(), selected.end(), engine);
  }
  // Sharding follows ordering and deals the cases out in turn: of 7 cases in 3 shards, shard 1
  // takes positions 1 and 4. Processes sharing a random order need the same seed, or their shards
  // may overlap and miss cases.
  if (settings.shard_count > 1) {
    std::vector<const TestCase*> share;
    for (std::size_t index = 0; index < selected.size(); ++index) {
      if (index % settings.shard_count == settings.shard_index)
        share.push_back(selected[index]);
    }
    selected = std::move(share);
  }

  const bool listing =
      settings.list_tests || settings.list_names || settings.list_tags || settings.list_reporters;
  // Several listings may be asked for at once. They print in this order, and the exit status is
  // the count from the last one printed.
  if (listing) {
    int status = 0;
    if (settings.list_tests) {
      print(list_tests(selected, !spec.empty()));
      status = capped(selected.size());
    }
    if (settings.list_names) {
      print(list_test_names(selected));
      status = capped(selected.size());
    }
    if (settings.list_tags) {
      std::size_t count = 0;
      print(list_tags(selected, !spec.empty(), count));
      status = capped(count);
    }
    if (settings.list_reporters) {
      print(list_reporters());
      // The number of reporters that list_reporters names; the two must change together.
      status = 4;
    }
    return status;
  }
  // Also reached when a shard receives no cases, for instance with more shards than cases.
  if (selected.empty()) {
    std::string written;
    for (const std::string& word : settings.specs)
      written += (written.empty() ? "" : " ") + word;
    // The first format has no conversion, and printf ignores surplus arguments, so one call serves
    // both messages.
    std::fprintf(stderr, spec.empty() ? "No test cases to run\n" : "No test cases matched '%s'\n",
                 written.c_str());
    return 2;
  }
  // Must come before run_selected, because the cases start inside it.
  set_run_settings({settings.seed, settings.no_throw, settings.abort_after, settings.section_filters,
                    settings.benchmarks});
  return run_selected(settings, selected, program);
}

}  // namespace Detail

namespace {

// The session start_runtime's entry runs, and what it ended with.
Session* running_session = nullptr;
// The entry takes no arguments and returns nothing, so run() leaves its input in these variables
// and collects the status from them afterwards.
Detail::RunSettings running_settings;
std::string running_program;
int running_status = 0;

void session_entry() {
  running_status = Detail::run_session(running_settings, running_program);
}

}  // namespace

Session::Session() = default;

// Parses into a local RunSettings, so an error returns 1 with the configuration and the pending
// settings as they were; only the stored arguments have been replaced by then.
int Session::applyCommandLine(int argc, const char* const* argv) {
  arguments_.assign(argv, argv + argc);
  // Guarantees a program name, which the range below and front() depend on when argc is 0.
  if (arguments_.empty())
    arguments_.emplace_back("tests");
  Detail::RunSettings settings;
  const std::vector<std::string> rest(arguments_.begin() + 1, arguments_.end());
  if (const auto error = Detail::read_command_line(rest, settings)) {
    std::fprintf(stderr, "\nError(s) in input:\n  %s\n\nRun with -? for usage\n\n", error->c_str());
    return 1;
  }
  config_.testsOrTags = settings.specs;
  config_.outputFilename = settings.output_file;
  config_.reporterName = settings.reporter;
  config_.processName = arguments_.front();
  config_.rngSeed = settings.seed;
  config_.listTests = settings.list_tests;
  config_.listTestNamesOnly = settings.list_names;
  config_.listTags = settings.list_tags;
  config_.listReporters = settings.list_reporters;
  config_.showHelp = settings.help;
  config_.noThrow = settings.no_throw;
  config_.filenamesAsTags = settings.filenames_as_tags;
  // The move empties the local settings, so it has to follow the copies into the configuration.
  running_settings = std::move(settings);
  applied_ = true;
  return 0;
}

void Session::showHelp() const {
  // May be called before any command line is applied, hence the fallback name.
  const std::string text = Detail::help_text(arguments_.empty() ? "tests" : arguments_.front());
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int Session::run(int argc, const char* const* argv) {
  const int status = applyCommandLine(argc, argv);
  if (status != 0)
    return status;
  return run();
}

int Session::run() {
  if (!applied_) {
    // A session run without a command line behaves as if the program had been started with no
    // arguments.
    const char* const program[] = {"tests"};
    if (const int status = applyCommandLine(1, program); status != 0)
      return status;
  }
  // What the program changed through configData() after the command line.
  running_settings.specs = config_.testsOrTags;
  running_settings.seed = config_.rngSeed;
  running_settings.no_throw = config_.noThrow;
  running_settings.filenames_as_tags = config_.filenamesAsTags;
  if (!config_.outputFilename.empty())
    running_settings.output_file = config_.outputFilename;
  running_program = config_.processName;
  running_session = this;

  // The runtime takes writable C strings, so each argument is copied into a buffer with its own
  // terminator. Arguments "tests" and "-s" give a count of 2 and three pointers, the last one
  // null. The buffers live until the runtime has returned.
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (const std::string& argument : arguments_) {
    storage.emplace_back(argument.begin(), argument.end());
    storage.back().push_back('\0');
  }
  for (std::vector<char>& argument : storage)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int runtime_status =
      check_harness::start_runtime(static_cast<int>(storage.size()), argv.data(), &session_entry);
  running_session = nullptr;
  // A failure of the runtime itself outranks the status that the session's entry recorded.
  return runtime_status != 0 ? runtime_status : running_status;
}

}  // namespace Catch
