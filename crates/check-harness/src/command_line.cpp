// Command-line and environment handling of the harness (being filled in).
#include "command_line.hpp"

#include <cstdlib>
#include <thread>

namespace check_harness {

std::optional<std::string> process_environment(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  // Only an unset variable gives nullopt; one set to nothing gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

ParseResult parse_command_line(std::span<const std::string> args, const EnvLookup& env) {
  (void)env;
  RunOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) options.filters.push_back(args[i]);
  return options;
}

std::expected<std::size_t, SettingAbort> resolve_concurrency(const RunOptions& options, const EnvLookup& env) {
  (void)env;
  if (options.test_threads) return *options.test_threads;
  unsigned available = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
  return available == 0 ? 1 : static_cast<std::size_t>(available);
}

}  // namespace check_harness
