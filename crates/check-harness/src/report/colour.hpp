// Colouring of result words from the terminal's own description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace check_harness {

enum class Colour : std::uint8_t { Red = 1, Green = 2, Yellow = 3 };

class Palette {
 public:
  // Plain output: paint() returns the word unchanged.
  static Palette plain() { return Palette(); }
  // Looks up the terminal named by TERM once; plain when it has no description.
  static Palette from_terminal();
  // The same for an explicit terminal type; nullptr stands for an unset TERM.
  static Palette from_terminal(const char* term);

  bool enabled() const { return enabled_; }
  std::string paint(std::string_view word, Colour colour) const;

 private:
  bool enabled_ = false;
  int colours_ = 0;
  std::string set_foreground_[4];  // indexed by Colour; empty when not applicable
  std::string reset_;
};

}  // namespace check_harness
