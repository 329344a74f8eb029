// Finding the include directives of a file whose bytes arrive in pieces of
// any size, with exactly the names that next_include finds in the whole
// content. Whole lines inside a piece go through the block scanner; a line
// that crosses into the next piece is followed byte by byte and never held,
// so memory stays bounded however long the line is.
#pragma once

#include <limits.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "directive_names.hpp"

namespace vorn_elf::include_scan {

// A name this long or longer cannot name a file: the system refuses every
// path of PATH_MAX bytes or more, and the include path holds the whole name.
// Such names are dropped instead of kept until their lookup fails.
inline constexpr std::size_t kLongestUsableName = PATH_MAX - 1;

// One line fed in pieces, settled as early as its bytes allow: the steps of
// directive_name, each able to stop at a piece's end and go on in the next.
class PartialLine {
 public:
  // Takes the next bytes of the line (never its LF).
  void feed(std::string_view bytes);
  // The line has ended: its include name if it is a directive.
  [[nodiscard]] std::optional<std::string> finish();
  // Whether the bytes seen so far decide the line.
  [[nodiscard]] bool settled() const noexcept { return stage_ == Stage::Named || stage_ == Stage::Rejected; }

 private:
  enum class Stage { BeforeHash, AfterHash, Keyword, AfterKeyword, Name, Named, Rejected };
  // White space before the byte a stage expects; false once that byte came.
  bool skip_white_space(unsigned char byte);

  Stage stage_ = Stage::BeforeHash;
  std::size_t keyword_matched_ = 0;
  // A multi-byte sequence begun at a piece's end, decided once complete.
  unsigned char sequence_[4] = {};
  std::size_t sequence_size_ = 0;
  std::string name_;  // raw bytes, then decoded once the closing quote came
};

class DirectiveStream {
 public:
  // Scans the next piece of the content; names found go to `names` in order.
  void scan(std::string_view piece, DirectiveNames& names);
  // The content has ended: settles a last line without LF.
  void finish(DirectiveNames& names);

 private:
  std::optional<PartialLine> open_line_;  // a line that began in an earlier piece
};

}  // namespace vorn_elf::include_scan
