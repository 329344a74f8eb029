/*
 * Turns environment settings into typed values, or into a SettingAbort carrying the message to
 * report. Each reader asks the injected lookup for one setting by name, gives an absent one its
 * own meaning (no value, false, or the default row), and checks present text strictly. Failures
 * travel back through std::expected, so the caller decides when to abort. The time settings go one
 * level deeper: read_time_options hands each row to read_threshold, which splits the pair and
 * parses both halves.
 */
#include "cli/env_settings.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "cli/number_parse.hpp"

namespace check_harness {

std::optional<std::string> process_environment(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // copy of the name.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr)
    return std::nullopt;
  // Copied at once, because a later change to the environment may overwrite the storage getenv
  // points to.
  return std::string(value);
}

namespace {

SettingAbort abort_with(std::string message) {
  return SettingAbort{std::move(message)};
}

std::string backquoted(std::string_view value) {
  return "`" + std::string(value) + "`";
}

// The parser's own reason is dropped: empty text, a bad digit and an overflow all give the same
// message, quoting the text.
std::expected<std::chrono::milliseconds, SettingAbort> parse_duration(std::string_view setting,
                                                                      std::string_view text) {
  // Larger values would not fit the signed millisecond count.
  constexpr auto kMax =
      static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  const auto value = parse_unsigned_decimal(text, kMax);
  if (!value) {
    return std::unexpected(abort_with("Duration value in variable " + std::string(setting) +
                                      " is expected to be a number, but got " + std::string(text)));
  }
  // The cast cannot change the value, since kMax already bounds it to the signed range.
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(*value));
}

// Replaces `row` when the setting is present.
std::expected<void, SettingAbort> read_threshold(const EnvLookup& env, std::string_view setting,
                                                 TimeThreshold& row) {
  const std::optional<std::string> value = env(setting);
  if (!value)
    return {};
  // A view into `value`, which lives until the function returns, so the two halves cut from it
  // below stay valid.
  const std::string_view text = *value;
  const std::size_t comma = text.find(',');
  // Exactly one comma is required: "500" and "1,2,3" both stop here. "500," gets past this test,
  // but its empty second half is then refused by parse_duration.
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    return std::unexpected(abort_with("Duration variable " + std::string(setting) +
                                      " expected to have 2 numbers separated by comma, but got " + *value));
  }
  const auto warn = parse_duration(setting, text.substr(0, comma));
  if (!warn)
    return std::unexpected(warn.error());
  const auto critical = parse_duration(setting, text.substr(comma + 1));
  if (!critical)
    return std::unexpected(critical.error());
  // Equal times are accepted, so "500,500" passes while "2000,500" is refused.
  if (*warn > *critical) {
    return std::unexpected(
        abort_with("Test execution warn time should be less or equal to the critical time"));
  }
  // Assigned only after both numbers and their order are checked, so a refused setting leaves the
  // row untouched.
  row = TimeThreshold{*warn, *critical};
  return {};
}

// Absent, "0" or "1"; any other value is refused.
std::expected<std::optional<bool>, SettingAbort> read_zero_or_one_setting(const EnvLookup& env,
                                                                          std::string_view setting) {
  const std::optional<std::string> value = env(setting);
  if (!value)
    return std::nullopt;
  // The text must match exactly: "", "01" and "true" are all refused.
  if (*value == "0" || *value == "1")
    return *value == "1";
  return std::unexpected(
      abort_with(std::string(setting) + " is " + backquoted(*value) + ", should be 0 or 1."));
}

}  // namespace

bool read_switch_setting(const EnvLookup& env, std::string_view name) {
  const std::optional<std::string> value = env(name);
  // No value is refused here: "false" and "00" switch the setting on just as "1" does.
  return value && *value != "0";
}

std::expected<std::optional<std::uint64_t>, SettingAbort> read_shuffle_seed_setting(const EnvLookup& env) {
  const std::optional<std::string> value = env(kShuffleSeedSetting);
  if (!value)
    return std::nullopt;
  // The limit is the full 64-bit range, so 0 and 18446744073709551615 are both valid seeds, and
  // "+7" reads as 7.
  const auto seed = parse_unsigned_decimal(*value, std::numeric_limits<std::uint64_t>::max());
  if (!seed) {
    return std::unexpected(
        abort_with(std::string(kShuffleSeedSetting) + " is " + backquoted(*value) + ", should be a number."));
  }
  return *seed;
}

std::expected<std::optional<std::size_t>, SettingAbort> read_threads_setting(const EnvLookup& env) {
  const std::optional<std::string> value = env(kThreadsSetting);
  if (!value)
    return std::nullopt;
  const auto count = parse_unsigned_decimal(*value, std::numeric_limits<std::size_t>::max());
  // The parser accepts zero, so it is excluded here. `!count` has to come first, because `*count`
  // may only be read when parsing succeeded.
  if (!count || *count == 0) {
    return std::unexpected(abort_with(std::string(kThreadsSetting) + " is " + backquoted(*value) +
                                      ", should be a positive integer."));
  }
  return static_cast<std::size_t>(*count);
}

std::expected<std::optional<bool>, SettingAbort> read_reuse_threads_setting(const EnvLookup& env) {
  // The optional is passed on as it is, so the caller can still tell an unset setting from an
  // explicit "0".
  return read_zero_or_one_setting(env, kReuseThreadsSetting);
}

std::expected<bool, SettingAbort> read_json_failures_setting(const EnvLookup& env) {
  std::expected<std::optional<bool>, SettingAbort> setting =
      read_zero_or_one_setting(env, kJsonFailuresSetting);
  if (!setting)
    return std::unexpected(std::move(setting.error()));
  // Here absent and "0" become the same answer, unlike in the worker-reuse reader.
  return setting->value_or(false);
}

std::expected<bool, SettingAbort> read_require_selection_setting(const EnvLookup& env) {
  std::expected<std::optional<bool>, SettingAbort> setting =
      read_zero_or_one_setting(env, kRequireSelectionSetting);
  if (!setting)
    return std::unexpected(std::move(setting.error()));
  return setting->value_or(false);
}

std::expected<TimeOptions, SettingAbort> read_time_options(const EnvLookup& env, bool error_on_excess) {
  // Starts from the default rows; each read below overwrites its row only when that setting is
  // present and valid.
  TimeOptions options;
  options.error_on_excess = error_on_excess;
  if (auto read = read_threshold(env, kUnitTimeSetting, options.unit); !read) {
    return std::unexpected(read.error());
  }
  if (auto read = read_threshold(env, kIntegrationTimeSetting, options.integration); !read) {
    return std::unexpected(read.error());
  }
  if (auto read = read_threshold(env, kDoctestTimeSetting, options.doctest); !read) {
    return std::unexpected(read.error());
  }
  return options;
}

}  // namespace check_harness
