// Text inside the JUnit document. Whatever a case prints or a runner returns
// must leave the document well-formed and on one line.
#pragma once

#include <string>
#include <string_view>

namespace check_harness {

// Invalid UTF-8, and characters that XML 1.0 does not allow at all (control
// characters other than tab, line feed and carriage return, U+FFFE, U+FFFF),
// become U+FFFD.
std::string xml_characters(std::string_view text);

// An attribute value between double quotes: markup characters as entities,
// tab, line feed and carriage return as character references so the value
// keeps them and the document keeps to one line.
std::string xml_attribute(std::string_view text);

// Captured output as a run of CDATA sections, line feeds and carriage returns
// written as character references between them.
std::string xml_cdata(std::string_view text);
// The same appended to `out`, which it reserves for first: text of any size
// is read once and written once, without a copy in between.
void append_xml_cdata(std::string& out, std::string_view text);

}  // namespace check_harness
