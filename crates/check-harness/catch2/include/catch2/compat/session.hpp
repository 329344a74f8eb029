// The run: Catch::Session for a main of the suite's own
// (CATCH_CONFIG_RUNNER), and the main that CATCH_CONFIG_MAIN asks for. The
// command line is the framework's (test specs, --list-tests, -r, -o, ...)
// beside the harness's own options, which pass through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Catch {

struct ConfigData {
  std::vector<std::string> testsOrTags;
  std::string outputFilename;
  std::string reporterName;
  std::string processName;
  unsigned int rngSeed = 0;
  bool listTests = false;
  bool listTestNamesOnly = false;
  bool listTags = false;
  bool listReporters = false;
  bool showHelp = false;
  bool noThrow = false;
  bool filenamesAsTags = false;
  int abortAfter = -1;
};

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // 0 when the command line is good, else non-zero after an error line.
  int applyCommandLine(int argc, const char* const* argv);
  // Runs (or lists) with the command line applied before, or with none.
  int run();
  int run(int argc, const char* const* argv);
  int run(int argc, char* const* argv) { return run(argc, const_cast<const char* const*>(argv)); }

  ConfigData& configData() { return config_; }
  void showHelp() const;

 private:
  ConfigData config_;
  std::vector<std::string> arguments_;
  bool applied_ = false;
};

}  // namespace Catch

#if defined(CATCH_CONFIG_MAIN) && !defined(VORN_CATCH2_MAIN_DEFINED)
#define VORN_CATCH2_MAIN_DEFINED
int main(int argc, char* argv[]) {
  return ::Catch::Session().run(argc, argv);
}
#endif
