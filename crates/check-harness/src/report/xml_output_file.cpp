#include "report/xml_output_file.hpp"

#include "report/formatters.hpp"

namespace check_harness {

XmlOutputFile::XmlOutputFile(const std::string& path, const RunOptions& options)
    : file_(path), junit_(make_junit_formatter({file_.output(), options, palette_, false})) {}

}  // namespace check_harness
