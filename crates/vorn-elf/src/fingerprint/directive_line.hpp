// The one recogniser of a quoted include directive. A line is fed in as many
// pieces as it arrives in, whole or a byte at a time, and is settled as early
// as its bytes allow: leading white space, "#", white space, "include", white
// space, a double quote, then the name up to the next double quote. White
// space is the Unicode White_Space property, so a multi-byte blank may be cut
// between two pieces; nothing after the closing quote matters.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_elf::include_scan {

class DirectiveLine {
 public:
  // A name longer than `longest_name` bytes rejects the line, so a line that
  // streams past any usable name is never held.
  explicit DirectiveLine(std::size_t longest_name = std::numeric_limits<std::size_t>::max()) noexcept
      : longest_name_(longest_name) {}

  // Takes the next bytes of the line (never its LF).
  void feed(std::string_view bytes);
  // The line has ended: its include name, as UTF-8, if it is a directive.
  [[nodiscard]] std::optional<std::string> finish();
  // Whether the bytes seen so far decide the line.
  [[nodiscard]] bool settled() const noexcept { return stage_ == Stage::Named || stage_ == Stage::Rejected; }

 private:
  enum class Stage { BeforeHash, AfterHash, Keyword, AfterKeyword, Name, Named, Rejected };
  // White space before the byte a stage expects; false once that byte came.
  bool skip_white_space(unsigned char byte);

  std::size_t longest_name_;
  Stage stage_ = Stage::BeforeHash;
  std::size_t keyword_matched_ = 0;
  // A multi-byte sequence begun at a piece's end, decided once complete.
  unsigned char sequence_[4] = {};
  std::size_t sequence_size_ = 0;
  std::string name_;  // raw bytes, then decoded once the closing quote came
};

}  // namespace vorn_elf::include_scan
