// The JUnit document of a run written to a file of its own (XML_OUTPUT_FILE),
// beside whatever report goes to standard output.
#pragma once

#include <memory>
#include <string>

#include "report/events.hpp"
#include "cli/options.hpp"

namespace check_harness {

// Opens (creating or emptying) `path`; throws OutputError when it cannot.
// The formatter writes the same document as --format junit would.
std::unique_ptr<Formatter> make_xml_output_file(const std::string& path, const RunOptions& options);

}  // namespace check_harness
