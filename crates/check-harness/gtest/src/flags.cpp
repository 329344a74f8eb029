// GoogleTest's command line and environment settings, and the harness's own
// options beside them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "front_end.hpp"

namespace testing::internal {
namespace {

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
  const auto number = [&] { return std::atoi(std::string(value).c_str()); };
  if (name == "list_tests") {
    set.list_tests = !has_value || truthy(value);
  } else if (name == "filter") {
    set.filter = std::string(value);
  } else if (name == "output") {
    set.output = std::string(value);
  } else if (name == "repeat") {
    set.repeat = number();
  } else if (name == "shuffle") {
    set.shuffle = !has_value || truthy(value);
  } else if (name == "random_seed") {
    set.random_seed = static_cast<std::uint32_t>(number());
  } else if (name == "fail_fast") {
    set.fail_fast = !has_value || truthy(value);
  } else if (name == "also_run_disabled_tests") {
    set.also_run_disabled = !has_value || truthy(value);
  } else if (name == "brief") {
    set.brief = !has_value || truthy(value);
  } else if (name == "color") {
    set.color = std::string(value);
  } else if (name == "exclusive") {
    set.exclusive = std::string(value);
  } else if (name == "print_time" || name == "break_on_failure" || name == "catch_exceptions" ||
             name == "death_test_style" || name == "death_test_use_fork" || name == "stack_trace_depth" ||
             name == "throw_on_failure" || name == "print_utf8" || name == "install_failure_signal_handler" ||
             name == "recreate_environments_when_repeating" || name == "stream_result_to" ||
             name == "flagfile" || name == "internal_run_death_test") {
    // Accepted; the harness decides these itself.
  } else {
    return false;
  }
  return true;
}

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

void read_flags(int* argc, char** argv) {
  Flags& set = flags();
  read_environment(set);
  if (argc == nullptr || argv == nullptr)
    return;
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
      const std::string_view name = rest.substr(0, equals);
      const bool has_value = equals != std::string_view::npos;
      const std::string_view value = has_value ? rest.substr(equals + 1) : std::string_view();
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
        if (argument == option && index + 1 < *argc) {
          set.harness_arguments.emplace_back(argument);
          set.harness_arguments.emplace_back(argv[++index]);
          consumed = true;
        } else if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
                   argument[option.size()] == '=') {
          set.harness_arguments.emplace_back(argument);
          consumed = true;
        }
      }
    }
    if (!consumed)
      argv[kept++] = argv[index];
  }
  *argc = kept;
  argv[kept] = nullptr;
}

}  // namespace testing::internal
