// How the harness reads its environment: a lookup function that tests and
// fuzzers can replace, and the abort that a bad setting ends in. Shared by
// the command line and every settings reader.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace check_harness {

// Reads one environment setting; injectable so that tests and fuzzers need no
// process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> process_environment(std::string_view name);

// A bad environment setting: an abort report carrying the message, status 101.
struct SettingAbort {
  std::string message;
};

}  // namespace check_harness
