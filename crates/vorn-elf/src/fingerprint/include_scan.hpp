// Finding quoted include directives in a source file's raw bytes.
//
// The text is read as UTF-8 with every maximal invalid subpart replaced by one
// U+FFFD. The bytes LF, '#' and '"' are never part of a multi-byte sequence or
// of an invalid subpart, so lines and their '#' are found in the raw bytes,
// and only candidate lines go to the recogniser (directive_line.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utf8_text.hpp"

namespace vorn_elf::include_scan {

// One line's raw bytes, without its LF: the include name, as UTF-8, when the
// line is a quoted include directive; nothing otherwise.
[[nodiscard]] std::optional<std::string> directive_name(std::string_view line);

// The name of the next directive at or after `position`, which must be the
// start of a line, and moves `position` to the start of the line after it.
// Returns nothing, with `position` at the end, when no directive is left.
[[nodiscard]] std::optional<std::string> next_include(std::string_view content, std::size_t& position);

}  // namespace vorn_elf::include_scan
