// Pieces of a case's <testcase> element that both JUnit documents write the
// same way. Each appends in place, so a huge output is written once, as CDATA.
#pragma once

#include <string>
#include <string_view>

#include "text/xml_text.hpp"

namespace check_harness {

inline void append_system_out(std::string& element, std::string_view output) {
  element += "<system-out>";
  append_xml_cdata(element, output);
  element += "</system-out>";
}

// Ends the element of a case that passed: empty, or holding its output when
// the output is shown.
inline void end_passed_testcase(std::string& element, std::string_view output, bool show_output) {
  if (output.empty() || !show_output) {
    element += "/>";
    return;
  }
  element += ">";
  append_system_out(element, output);
  element += "</testcase>";
}

}  // namespace check_harness
