// The text printed for -h/--help.
#pragma once

#include <string>
#include <string_view>

namespace check_harness {

// The whole help text, its option rows generated from the option table;
// `program` is the program path exactly as it was given.
std::string help_text(std::string_view program);

}  // namespace check_harness
