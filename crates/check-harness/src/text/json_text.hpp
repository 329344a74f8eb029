// Text inside JSON string literals of the record stream.
#pragma once

#include <string>
#include <string_view>

namespace check_harness {

// Escapes byte by byte: quote, backslash and control bytes (0x7F included);
// every other byte, UTF-8 sequences too, is copied unchanged.
std::string json_escape(std::string_view text);
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace check_harness
