/*
 * Turns the outside runner's settings, read through the given lookup, into run options or into an
 * error text. apply_test_runner_settings has read_shard_settings check the two shard values as a
 * pair, then touches the status file, takes the filter and prepares the XML file. It returns at
 * the first failure, so a bad shard pair is refused before a file is created or emptied, while a
 * later failure leaves the options set so far in place.
 */
#include "cli/test_runner_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

#include "cli/number_parse.hpp"
#include "cli/report_paths.hpp"

namespace check_harness {
namespace {

std::string quoted(std::string_view value) {
  return "`" + std::string(value) + "`";
}

std::string os_error_text(int error) {
  // On Linux, ENOENT reads "No such file or directory (os error 2)".
  return std::error_code(error, std::generic_category()).message() + " (os error " + std::to_string(error) +
         ")";
}

// Creates the file when missing and keeps its contents otherwise; with
// `truncate` it is emptied as well.
std::expected<void, std::string> create_file(std::string_view setting, const std::string& path,
                                             bool truncate) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  // The process's umask narrows mode 0666, which matters only when the file is made.
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    return std::unexpected("cannot create " + std::string(setting) + " " + quoted(path) + ": " +
                           os_error_text(errno));
  }
  ::close(fd);
  return {};
}

}  // namespace

std::expected<std::optional<Shard>, std::string> read_shard_settings(const EnvLookup& env) {
  const std::optional<std::string> total_text = env(kTotalShardsSetting);
  const std::optional<std::string> index_text = env(kShardIndexSetting);
  if (!total_text && !index_text)
    return std::nullopt;
  if (!total_text) {
    return std::unexpected(std::string(kShardIndexSetting) + " is set but " +
                           std::string(kTotalShardsSetting) + " is not");
  }
  if (!index_text) {
    return std::unexpected(std::string(kTotalShardsSetting) + " is set but " +
                           std::string(kShardIndexSetting) + " is not");
  }

  const auto total = parse_unsigned_decimal(*total_text, std::numeric_limits<std::size_t>::max());
  // Refusing zero here leaves at least one valid index for the check below.
  if (!total || *total == 0) {
    return std::unexpected(std::string(kTotalShardsSetting) + " is " + quoted(*total_text) +
                           ", should be a positive integer");
  }
  const auto index = parse_unsigned_decimal(*index_text, std::numeric_limits<std::size_t>::max());
  // Indexes count from 0: with a total of 4, 0 to 3 pass and 4 is refused.
  if (!index || *index >= *total) {
    return std::unexpected(std::string(kShardIndexSetting) + " is " + quoted(*index_text) +
                           ", should be an integer below " + std::string(kTotalShardsSetting) + " (" +
                           std::to_string(*total) + ")");
  }
  return Shard{static_cast<std::size_t>(*index), static_cast<std::size_t>(*total)};
}

std::expected<void, std::string> apply_test_runner_settings(RunOptions& options, const EnvLookup& env) {
  std::expected<std::optional<Shard>, std::string> shard = read_shard_settings(env);
  if (!shard)
    return std::unexpected(std::move(shard.error()));
  options.shard = *shard;
  // A total of 1 with index 0 still counts as sharded, so the status file is touched then too.
  if (options.shard) {
    if (const std::optional<std::string> status_file = env(kShardStatusFileSetting)) {
      if (auto touched = create_file(kShardStatusFileSetting, *status_file, false); !touched)
        return touched;
    }
  }
  // A filter on the command line (a test target's own arguments) is more
  // specific than the runner's, which then stays unused.
  if (std::optional<std::string> filter = env(kTestFilterSetting); filter && !filter->empty()) {
    if (options.filters.empty())
      options.filters.push_back(std::move(*filter));
  }
  if (std::optional<std::string> xml_file = env(kXmlOutputFileSetting)) {
    // Folders come first, since O_CREAT makes the file but not the folders above it.
    create_parent_folders(*xml_file);
    if (auto created = create_file(kXmlOutputFileSetting, *xml_file, true); !created)
      return created;
    // Moved last, because the calls above still read the path.
    options.xml_output_file = std::move(xml_file);
  }
  return {};
}

}  // namespace check_harness
