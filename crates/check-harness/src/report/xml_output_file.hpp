// The JUnit document of a run written to a file of its own (XML_OUTPUT_FILE),
// beside whatever report goes to standard output.
#pragma once

#include <memory>
#include <string>

#include "cli/options.hpp"
#include "report/colour.hpp"
#include "report/events.hpp"
#include "report/output_file.hpp"

namespace check_harness {

// Owns the file and the formatter that writes into it; the formatter writes
// the same document as --format junit would.
class XmlOutputFile {
 public:
  // Opens (creating or emptying) `path`; throws OutputError when it cannot.
  XmlOutputFile(const std::string& path, const RunOptions& options);

  Formatter& formatter() { return *junit_; }

 private:
  OutputFile file_;
  Palette palette_ = Palette::plain();
  std::unique_ptr<Formatter> junit_;
};

}  // namespace check_harness
