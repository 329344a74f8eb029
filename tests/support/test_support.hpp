// Helpers shared by the test executables: running a program with captured
// output, and a fresh temporary directory per test.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;   // the terminating signal, if any
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ProcessOptions {
  std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
  std::optional<std::string> stdin_text;                  // nullopt: /dev/null
  std::optional<std::filesystem::path> cwd;
};

// Options whose environment holds none of the settings that change a harness
// run (VORN_CHECK_*, the fixture's FIXTURE_*, the sharding protocol's
// variables), so a developer's shell cannot change a report; `extra` is
// applied on top (nullopt removes a variable). VORN_CHECK_REUSE_THREADS alone
// passes through: CTest runs the capture, crash and scale tests once with
// reused workers (the default) and once with VORN_CHECK_REUSE_THREADS=0, and
// their reports must not tell the two apart.
ProcessOptions hermetic_options(std::map<std::string, std::optional<std::string>> extra = {});

// This process's environment with `changes` applied (nullopt removes a
// variable), as "NAME=value" entries for a child.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes);

// Runs `argv` (argv[0] is the executable path) and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Replaces every "finished in N.NNs" with "finished in {d}" so whole reports compare.
std::string mask_duration(std::string text);

// A directory that exists for the lifetime of the object and is removed after.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to path()/name and returns the full path.
  std::filesystem::path write(const std::string& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
