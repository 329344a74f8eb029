// The JUnit document of a run written to a file of its own (XML_OUTPUT_FILE),
// beside whatever report goes to standard output.
#pragma once

#include <memory>
#include <string>

#include "cli/options.hpp"
#include "report/events.hpp"
#include "report/output_file.hpp"

namespace check_harness {

// Owns the file and the formatter that writes into it: a JUnit document for
// the readers of CI systems, with its suite named `suite_name`.
class XmlOutputFile {
 public:
  // Opens (creating or emptying) `path`; throws OutputError when it cannot.
  XmlOutputFile(const std::string& path, const RunOptions& options, std::string suite_name);

  Formatter& formatter() { return *junit_; }

 private:
  OutputFile file_;
  std::unique_ptr<Formatter> junit_;
};

}  // namespace check_harness
