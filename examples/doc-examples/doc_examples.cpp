// The documentation's complete programs as check cases of kind DocExample:
// each is built with the command its document shows, then run, and what it
// prints must be the output the document shows after it. A program marked
// no_run is built only; one marked compile_fail passes when its build fails.
//
// The programs come from scripts/extract-doc-examples, whose output directory
// DOC_EXAMPLES names; they build against the installed package that
// PKG_CONFIG_PATH finds. Built with g++ and the harness's pkg-config file:
//   g++ -std=c++23 doc_examples.cpp $(pkg-config --cflags --libs check_harness)
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <check_harness/check_harness.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using check_harness::CheckCase;
using check_harness::RunnerResult;

struct Example {
  std::string name;
  std::string document;
  std::size_t line = 0;
  fs::path directory;
  bool no_run = false;
  bool compile_fail = false;
};

// Stable addresses: the case descriptors point at these names for good.
std::deque<Example> examples;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Runs `script` with sh in `directory`, its output in `log`; the exit status,
// or -1 when it did not exit.
int run_shell(const fs::path& directory, const std::string& script, const std::string& log) {
  const std::string line = "cd '" + directory.string() + "' && { " + script + "; } >" + log + " 2>&1";
  std::array<char*, 4> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                               const_cast<char*>(line.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, "sh", nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// What the build command names with -o, else the compiler's default.
std::string program_of(const std::string& command) {
  std::smatch output;
  if (std::regex_search(command, output, std::regex(R"(-o\s+(\S+))")))
    return output[1];
  return "a.out";
}

// The details go into the case's captured output, which the failures
// section shows; the message names the failure.
RunnerResult failure(const std::string& message, const std::string& details) {
  std::cout << message << '\n' << details;
  return std::unexpected(message);
}

RunnerResult run_example(const Example& example) {
  const std::string command = trimmed(read_file(example.directory / "command"));
  const int built = run_shell(example.directory, command, "build.log");
  const std::string build_log = read_file(example.directory / "build.log");
  if (example.compile_fail) {
    if (built == 0)
      return failure("built, but the document says it must not", "$ " + command + "\n");
    return {};
  }
  if (built != 0)
    return failure("the build failed", "$ " + command + "\n" + build_log);
  if (example.no_run)
    return {};

  const std::string program = program_of(command);
  const int ran = run_shell(example.directory, "./" + program + " 2>run.err", "run.out");
  const std::string printed = read_file(example.directory / "run.out");
  if (ran != 0) {
    return failure("./" + program + " exited with " + std::to_string(ran),
                   printed + read_file(example.directory / "run.err"));
  }
  const fs::path expected_path = example.directory / "expected";
  if (fs::exists(expected_path)) {
    const std::string expected = read_file(expected_path);
    if (printed != expected)
      return failure("the output differs from the document's",
                     "shown:\n" + expected + "printed:\n" + printed);
  }
  return {};
}

// A runner takes no arguments, so each case gets the runner of its position.
constexpr std::size_t kMaxExamples = 64;

template <std::size_t Index>
RunnerResult run_example_at() {
  return run_example(examples[Index]);
}

template <std::size_t... Index>
constexpr std::array<check_harness::Runner, kMaxExamples> make_runners(std::index_sequence<Index...>) {
  return {&run_example_at<Index>...};
}

constexpr std::array<check_harness::Runner, kMaxExamples> kRunners =
    make_runners(std::make_index_sequence<kMaxExamples>());

void load_examples(const fs::path& root) {
  std::istringstream manifest(read_file(root / "manifest"));
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    Example example;
    std::string line_number;
    std::string directory;
    std::string flags;
    std::getline(fields, example.name, '\t');
    std::getline(fields, example.document, '\t');
    std::getline(fields, line_number, '\t');
    std::getline(fields, directory, '\t');
    std::getline(fields, flags, '\t');
    example.line = std::stoul(line_number);
    example.directory = fs::absolute(root / directory);
    example.no_run = flags.find("no_run") != std::string::npos;
    example.compile_fail = flags.find("compile_fail") != std::string::npos;
    examples.push_back(std::move(example));
  }
}

void run_doc_examples() {
  const char* root = std::getenv("DOC_EXAMPLES");
  VORN_CHECK_MSG(root != nullptr, "DOC_EXAMPLES names the directory of the extracted examples");
  load_examples(root);
  VORN_CHECK_MSG(examples.size() <= kMaxExamples, "more documentation examples than kMaxExamples");

  std::vector<CheckCase> cases;
  for (std::size_t index = 0; index < examples.size(); ++index) {
    const Example& example = examples[index];
    CheckCase check;
    check.name = example.name.c_str();
    check.source_path = example.document.c_str();
    check.start_line = check.end_line = example.line;
    check.start_col = check.end_col = 1;
    check.no_run = example.no_run;
    check.compile_fail = example.compile_fail;
    check.kind = check_harness::CaseKind::DocExample;
    check.runner = kRunners[index];
    cases.push_back(check);
  }
  std::sort(cases.begin(), cases.end(), [](const CheckCase& left, const CheckCase& right) {
    return std::string_view(left.name) < right.name;
  });
  std::vector<const CheckCase*> registry;
  for (const CheckCase& check : cases)
    registry.push_back(&check);
  check_harness::run_check_harness(registry.data(), registry.size());
}

}  // namespace

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &run_doc_examples);
}
