// TEST_PREMATURE_EXIT_FILE, which a test runner such as Bazel sets: the file
// exists while the harness runs, and a process that ends before the harness
// finished its report (_exit, a crash, a kill) leaves it behind, which tells
// the runner that the run ended early whatever its status.
#pragma once

#include <optional>
#include <string>

#include "cli/environment.hpp"

namespace check_harness {

class PrematureExitFile {
 public:
  // Creates the file the setting names, if any; a file that cannot be
  // created is warned about on standard error and the run goes on.
  explicit PrematureExitFile(EnvLookup env);
  // Removes it: the harness reached its end.
  ~PrematureExitFile();
  PrematureExitFile(const PrematureExitFile&) = delete;
  PrematureExitFile& operator=(const PrematureExitFile&) = delete;

 private:
  std::optional<std::string> path_;
};

}  // namespace check_harness
