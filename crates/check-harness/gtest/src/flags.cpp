// GoogleTest's command line and environment settings, and the harness's own
// options beside them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "front_end.hpp"

namespace testing {

bool FLAGS_gtest_list_tests = false;
std::string FLAGS_gtest_filter = "*";
std::string FLAGS_gtest_output;
std::int32_t FLAGS_gtest_repeat = 1;
bool FLAGS_gtest_shuffle = false;
std::int32_t FLAGS_gtest_random_seed = 0;
bool FLAGS_gtest_fail_fast = false;
bool FLAGS_gtest_also_run_disabled_tests = false;
bool FLAGS_gtest_brief = false;
std::string FLAGS_gtest_color = "auto";
// From here down, apply_flag sets only FLAGS_gtest_death_test_style; the others keep these values
// whatever the command line says.
bool FLAGS_gtest_print_time = true;
bool FLAGS_gtest_break_on_failure = false;
bool FLAGS_gtest_catch_exceptions = true;
bool FLAGS_gtest_throw_on_failure = false;
bool FLAGS_gtest_print_utf8 = true;
bool FLAGS_gtest_install_failure_signal_handler = false;
bool FLAGS_gtest_death_test_use_fork = false;
bool FLAGS_gtest_recreate_environments_when_repeating = false;
std::int32_t FLAGS_gtest_stack_trace_depth = 100;
std::string FLAGS_gtest_death_test_style = "fast";
std::string FLAGS_gtest_stream_result_to;
std::string FLAGS_gtest_flagfile;

}  // namespace testing

namespace testing::internal {
namespace {

// Only these exact spellings mean false; "no" or "False" count as true.
bool truthy(std::string_view value) {
  return !(value == "0" || value == "f" || value == "F" || value == "false" || value == "FALSE");
}

// The harness's options that take a value, and those that take none.
constexpr std::string_view kHarnessValued[] = {"--test-threads", "--format", "--color",
                                               "--logfile",      "--skip",   "-Z"};
constexpr std::string_view kHarnessFlags[] = {
    "--no-capture",  "--nocapture",   "--show-output",     "-q",        "--quiet",
    "--report-time", "--ensure-time", "--include-ignored", "--ignored", "--exact"};

// Applies one --gtest_ flag (without its prefix); false when unknown.
bool apply_flag(Flags& set, std::string_view name, std::string_view value, bool has_value) {
  // The value is copied because atoi needs a terminated string and a string_view need not end in
  // one. Text that is not a number gives 0.
  const auto number = [&] { return static_cast<std::int32_t>(std::atoi(std::string(value).c_str())); };
  // A flag given without a value switches on: "--gtest_shuffle" and "--gtest_shuffle=1" do the
  // same, "--gtest_shuffle=0" switches off.
  const auto yes = [&] { return !has_value || truthy(value); };
  if (name == "list_tests") {
    FLAGS_gtest_list_tests = yes();
  } else if (name == "filter") {
    FLAGS_gtest_filter = std::string(value);
  } else if (name == "output") {
    FLAGS_gtest_output = std::string(value);
  } else if (name == "repeat") {
    FLAGS_gtest_repeat = number();
  } else if (name == "shuffle") {
    FLAGS_gtest_shuffle = yes();
  } else if (name == "random_seed") {
    FLAGS_gtest_random_seed = number();
  } else if (name == "fail_fast") {
    FLAGS_gtest_fail_fast = yes();
  } else if (name == "also_run_disabled_tests") {
    FLAGS_gtest_also_run_disabled_tests = yes();
  } else if (name == "brief") {
    FLAGS_gtest_brief = yes();
  } else if (name == "color") {
    FLAGS_gtest_color = std::string(value);
  } else if (name == "exclusive") {
    set.exclusive = std::string(value);
  } else if (name == "death_test_style") {
    FLAGS_gtest_death_test_style = std::string(value);
  } else if (name == "print_time" || name == "break_on_failure" || name == "catch_exceptions" ||
             name == "death_test_use_fork" || name == "stack_trace_depth" || name == "throw_on_failure" ||
             name == "print_utf8" || name == "install_failure_signal_handler" ||
             name == "recreate_environments_when_repeating" || name == "stream_result_to" ||
             name == "flagfile" || name == "internal_run_death_test") {
    // Accepted; the harness decides these itself.
  } else {
    return false;
  }
  return true;
}

// Sends each variable that is set through apply_flag, so it is parsed just like its command-line
// flag. An unset one leaves the current value alone.
void read_environment(Flags& set) {
  struct Setting {
    const char* variable;
    const char* flag;
  };
  for (const Setting setting :
       {Setting{"GTEST_FILTER", "filter"}, Setting{"GTEST_OUTPUT", "output"},
        Setting{"GTEST_REPEAT", "repeat"}, Setting{"GTEST_SHUFFLE", "shuffle"},
        Setting{"GTEST_RANDOM_SEED", "random_seed"}, Setting{"GTEST_FAIL_FAST", "fail_fast"},
        Setting{"GTEST_ALSO_RUN_DISABLED_TESTS", "also_run_disabled_tests"}, Setting{"GTEST_BRIEF", "brief"},
        Setting{"GTEST_COLOR", "color"}, Setting{"VORN_GTEST_EXCLUSIVE", "exclusive"}}) {
    if (const char* value = std::getenv(setting.variable))
      apply_flag(set, setting.flag, value, true);
  }
}

}  // namespace

Flags& flags() {
  static Flags instance;
  return instance;
}

// Sorts the arguments three ways: GoogleTest flags are applied, the harness's options are
// collected in harness_arguments, and the rest stay in argv for the program. From "prog
// --gtest_filter=A* --format json x", argv keeps "prog x", argc becomes 2, and "--format" and
// "json" are collected.
void read_flags(int* argc, char** argv) {
  Flags& set = flags();
  // The environment is read first so that a flag on the command line overrides it. It is also read
  // when there are no arguments to parse.
  read_environment(set);
  if (argc == nullptr || argv == nullptr)
    return;
  // The program's name in argv[0] always stays, so both reading and keeping start at 1.
  int kept = 1;
  for (int index = 1; index < *argc; ++index) {
    const std::string_view argument = argv[index];
    bool consumed = false;
    for (const std::string_view prefix :
         {std::string_view("--gtest_"), std::string_view("-gtest_"), std::string_view("/gtest_")}) {
      if (argument.substr(0, prefix.size()) != prefix)
        continue;
      const std::string_view rest = argument.substr(prefix.size());
      const std::size_t equals = rest.find('=');
      // Without an equals sign, equals is npos and the name is all of rest. With several, the
      // first one splits, so a value may itself contain "=".
      const std::string_view name = rest.substr(0, equals);
      const bool has_value = equals != std::string_view::npos;
      const std::string_view value = has_value ? rest.substr(equals + 1) : std::string_view();
      // An unknown flag with one of these prefixes gets a warning and is still removed from argv,
      // so the program does not see it.
      if (!apply_flag(set, name, value, has_value))
        std::fprintf(stderr, "warning: unknown flag %s is ignored\n", argv[index]);
      consumed = true;
      break;
    }
    if (!consumed) {
      for (const std::string_view option : kHarnessFlags) {
        if (argument == option) {
          set.harness_arguments.emplace_back(argument);
          consumed = true;
        }
      }
      for (const std::string_view option : kHarnessValued) {
        // The value is the next argument, which ++index also consumes. If the option comes last
        // there is none, and it stays in argv like any unknown argument.
        if (argument == option && index + 1 < *argc) {
          set.harness_arguments.emplace_back(argument);
          set.harness_arguments.emplace_back(argv[++index]);
          consumed = true;
        } else if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
                   argument[option.size()] == '=') {
          // The joined form, such as "--format=json", is passed on as one argument. The size test
          // above keeps the look at the character after the option's name within the argument.
          set.harness_arguments.emplace_back(argument);
          consumed = true;
        }
      }
    }
    // kept never runs ahead of index, so moving the arguments down overwrites only entries already
    // handled.
    if (!consumed)
      argv[kept++] = argv[index];
  }
  *argc = kept;
  // Restores the rule that argv[argc] is null, for code that walks argv to its end without using
  // argc.
  argv[kept] = nullptr;
}

}  // namespace testing::internal
