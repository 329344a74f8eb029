// The environment settings of the harness: their names and how each value is
// read. Every reader takes the lookup function, so none touches the process
// environment directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "cli/environment.hpp"
#include "cli/options.hpp"

namespace check_harness {

inline constexpr std::string_view kThreadsSetting = "VORN_CHECK_THREADS";
inline constexpr std::string_view kNoCaptureSetting = "VORN_CHECK_NOCAPTURE";
inline constexpr std::string_view kUnstableSetting = "VORN_CHECK_UNSTABLE";
inline constexpr std::string_view kShuffleSetting = "VORN_CHECK_SHUFFLE";
inline constexpr std::string_view kShuffleSeedSetting = "VORN_CHECK_SHUFFLE_SEED";
inline constexpr std::string_view kUnitTimeSetting = "VORN_CHECK_TIME_UNIT";
inline constexpr std::string_view kIntegrationTimeSetting = "VORN_CHECK_TIME_INTEGRATION";
inline constexpr std::string_view kDoctestTimeSetting = "VORN_CHECK_TIME_DOCTEST";
// Keeps the harness's hands off the process's streams and thread starts
// (threads/thread_start_hook.hpp); read at start-up, not with the command
// line, and capture is then off as with --no-capture (run/harness.cpp).
inline constexpr std::string_view kNoInterposeSetting = "VORN_CHECK_NO_INTERPOSE";
inline constexpr std::string_view kReuseThreadsSetting = "VORN_CHECK_REUSE_THREADS";
inline constexpr std::string_view kJsonFailuresSetting = "VORN_CHECK_JSON_FAILURES";
inline constexpr std::string_view kRequireSelectionSetting = "VORN_CHECK_REQUIRE_SELECTION";

// A switch setting is on when present with any value but "0" (even empty).
bool read_switch_setting(const EnvLookup& env, std::string_view name);

// The shuffle seed setting: absent, or an unsigned 64-bit decimal.
std::expected<std::optional<std::uint64_t>, SettingAbort> read_shuffle_seed_setting(const EnvLookup& env);

// The worker-thread count setting: absent, or a positive decimal.
std::expected<std::optional<std::size_t>, SettingAbort> read_threads_setting(const EnvLookup& env);

// The worker-reuse setting: absent, "0" (a new thread per case) or "1"
// (workers started once). Unlike the plain switches it refuses other values:
// it changes what a case may rely on, so a typo must not pick a mode.
std::expected<std::optional<bool>, SettingAbort> read_reuse_threads_setting(const EnvLookup& env);

// The JSON failure-list setting: absent or "0" (the result records as they
// always were) or "1" (failed cases' records also list their failures in
// parts). Refused otherwise, as the worker-reuse setting is: a consumer
// relies on the records it asked for.
std::expected<bool, SettingAbort> read_json_failures_setting(const EnvLookup& env);

// The empty-selection setting: absent or "0" (a run whose filters select no
// case passes) or "1" (it fails). CTest discovery sets it, so that a test
// registered for one case cannot pass by running none.
std::expected<bool, SettingAbort> read_require_selection_setting(const EnvLookup& env);

// The threshold table: defaults, with each row replaced by its setting
// ("WARN,CRITICAL" in milliseconds) when present. Rows are read unit first,
// then integration, then documentation examples; the first bad one aborts.
std::expected<TimeOptions, SettingAbort> read_time_options(const EnvLookup& env, bool error_on_excess);

}  // namespace check_harness
