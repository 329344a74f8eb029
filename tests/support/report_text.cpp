/*
 * Reads files and splits text for the report tests, and pipes a document through xmllint to learn
 * whether it is well-formed.
 */
#include "report_text.hpp"

#include <fstream>
#include <sstream>

#include "test_support.hpp"

namespace test_support {

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line ends as they are on disk.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string xml_problems(const std::string& document) {
  ProcessOptions options;
  options.stdin_text = document;
  const ProcessResult result = run_process({VORN_XMLLINT_PATH, "--noout", "-"}, options);
  // The status prefix makes a failure non-empty even if xmllint printed nothing.
  return result.status == 0 ? std::string() : "status " + std::to_string(result.status) + ": " + result.err;
}

}  // namespace test_support
