// Finding the include directives of a file whose bytes arrive in pieces of
// any size, with exactly the names that next_include finds in the whole
// content. Whole lines inside a piece go through the block scanner; a line
// that crosses into the next piece goes to the same recogniser piece by piece
// and is never held, so memory stays bounded however long the line is.
#pragma once

#include <limits.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "directive_line.hpp"
#include "directive_names.hpp"

namespace vorn_elf::include_scan {

// A name this long or longer cannot name a file: the system refuses every
// path of PATH_MAX bytes or more, and the include path holds the whole name.
// Such names are dropped instead of kept until their lookup fails.
inline constexpr std::size_t kLongestUsableName = PATH_MAX - 1;

class DirectiveStream {
 public:
  // Scans the next piece of the content; names found go to `names` in order.
  void scan(std::string_view piece, DirectiveNames& names);
  // The content has ended: settles a last line without LF.
  void finish(DirectiveNames& names);

 private:
  std::optional<DirectiveLine> open_line_;  // a line that began in an earlier piece
};

}  // namespace vorn_elf::include_scan
