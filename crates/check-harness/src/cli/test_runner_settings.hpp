// The environment settings through which an outside test runner drives one
// run: sharding (TEST_TOTAL_SHARDS, TEST_SHARD_INDEX, TEST_SHARD_STATUS_FILE)
// a JUnit document on the side (XML_OUTPUT_FILE) and the runner's own filter
// (TESTBRIDGE_TEST_ONLY, from `bazel test --test_filter`). None of them
// changes anything when unset.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/environment.hpp"
#include "cli/options.hpp"

namespace check_harness {

inline constexpr std::string_view kTotalShardsSetting = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexSetting = "TEST_SHARD_INDEX";
inline constexpr std::string_view kShardStatusFileSetting = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view kXmlOutputFileSetting = "XML_OUTPUT_FILE";
inline constexpr std::string_view kTestFilterSetting = "TESTBRIDGE_TEST_ONLY";

// The shard of a run: both shard settings or neither. The error is the
// message of the "error: ..." line that refuses the run.
std::expected<std::optional<Shard>, std::string> read_shard_settings(const EnvLookup& env);

// Fills options.shard and options.xml_output_file for a run, and takes the
// runner's filter as the run's one filter when the command line gives none. When the run is
// sharded it touches the status file, which tells the runner that sharding is
// honoured; it creates the XML file at once, so that an unusable path is
// refused before any case runs rather than lost at the end.
std::expected<void, std::string> apply_test_runner_settings(RunOptions& options, const EnvLookup& env);

}  // namespace check_harness
