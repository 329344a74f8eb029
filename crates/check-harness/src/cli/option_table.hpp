// The harness's options as one table: parsing and the help rows are both
// generated from it, so the help text cannot drift from what is accepted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check_harness {

// Whether an option needs `-Z unstable-options` (and the unlock setting).
enum class Gate : std::uint8_t {
  Open,
  Experimental,        // the option itself is experimental
  ExperimentalValues,  // some of its values are (--format json/junit)
};

struct OptionEntry {
  std::string_view long_name;     // empty for a short-only option
  char short_name = '\0';         // '\0' when there is none
  std::string_view value_hint{};  // empty for a flag; otherwise the option takes a value
  std::string_view description{};
  Gate gate = Gate::Open;
  bool repeatable = false;  // may be given more than once
  bool hidden = false;      // accepted but left out of the help

  constexpr bool takes_value() const { return !value_hint.empty(); }
  // The name refusal messages use: the long name, else the short letter.
  std::string display_name() const;
};

// One identifier per table row, in table order (checked below).
enum class OptionId : std::uint8_t {
  IncludeIgnored,
  Ignored,
  ForceRunInProcess,
  ExcludeShouldPanic,
  Test,
  Bench,
  List,
  FailFast,
  Help,
  Logfile,
  NoCaptureDashed,
  TestThreads,
  Skip,
  Quiet,
  Exact,
  Color,
  Format,
  ShowOutput,
  Unstable,
  ReportTime,
  EnsureTime,
  Shuffle,
  ShuffleSeed,
  NoCapture,  // hidden, deprecated spelling of --no-capture
  Count,
};

inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::Count);

extern const std::array<OptionEntry, kOptionCount> kOptionTable;

inline const OptionEntry& option_entry(OptionId id) {
  return kOptionTable[static_cast<std::size_t>(id)];
}

// The outcome of the syntax pass: which options were given, with what values,
// and the free arguments (filters) in order.
class ParsedArguments {
 public:
  bool has(OptionId id) const { return !values_[index(id)].empty(); }
  // The value of a value-taking option given once; nullptr when absent.
  const std::string* value(OptionId id) const {
    const auto& given = values_[index(id)];
    return given.empty() ? nullptr : &given.front();
  }
  const std::vector<std::string>& values(OptionId id) const { return values_[index(id)]; }
  const std::vector<std::string>& free() const { return free_; }

  void add(OptionId id, std::string value) { values_[index(id)].push_back(std::move(value)); }
  void add_free(std::string argument) { free_.push_back(std::move(argument)); }

 private:
  static constexpr std::size_t index(OptionId id) { return static_cast<std::size_t>(id); }
  // A flag's occurrence is recorded as an empty value.
  std::array<std::vector<std::string>, kOptionCount> values_;
  std::vector<std::string> free_;
};

// Parses the arguments after the program path. The error is the refusal
// message of the first syntax error in argument order.
std::expected<ParsedArguments, std::string> parse_arguments(std::span<const std::string> arguments);

}  // namespace check_harness
