/*
 * Opens the file, then builds the JUnit formatter on its output.
 */
#include "report/xml_output_file.hpp"

#include <utility>

#include "report/formatters.hpp"

namespace check_harness {

// file_ is declared before junit_, so it also outlives it.
XmlOutputFile::XmlOutputFile(const std::string& path, const RunOptions& options, std::string suite_name)
    : file_(path),
      junit_(make_ci_junit_formatter(file_.output(), options.show_output, std::move(suite_name))) {}

}  // namespace check_harness
