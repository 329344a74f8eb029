// The framework's command line, read into the settings of a run; the
// harness's own options pass through to it unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Catch::Detail {

enum class Order { Declared, Lexical, Random };

struct RunSettings {
  std::vector<std::string> specs;
  std::string reporter = "console";
  std::string output_file;
  bool list_tests = false;
  bool list_names = false;
  bool list_tags = false;
  bool list_reporters = false;
  bool help = false;
  bool no_throw = false;
  bool filenames_as_tags = false;
  bool show_success = false;
  bool fail_fast = false;
  bool durations = false;
  std::optional<std::string> colour;  // "always", "never" or "auto"
  Order order = Order::Declared;
  std::uint32_t seed = 0;
  std::size_t shard_count = 1;
  std::size_t shard_index = 0;
  // Test specs of cases that must run with no other case beside them
  // (--exclusive, VORN_CATCH2_EXCLUSIVE): cases that change process-wide state.
  std::vector<std::string> exclusive;
  // The harness's own options, in the order given.
  std::vector<std::string> harness_arguments;
};

// Reads `arguments` (without the program path); an error's text otherwise.
std::optional<std::string> read_command_line(const std::vector<std::string>& arguments,
                                             RunSettings& settings);

// The text --help prints.
std::string help_text(const std::string& program);

}  // namespace Catch::Detail
