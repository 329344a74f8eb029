#include "report/colour.hpp"

#include <cstdlib>

// term.h defines macros named after every capability (set_foreground, ...):
// it comes last, and local names here avoid capability names.
#include <term.h>

namespace check_harness {
namespace {

// tigetstr reports an absent capability as null and a non-string one as -1.
const char* string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1))
    return nullptr;
  return value;
}

}  // namespace

Palette Palette::from_terminal() {
  return from_terminal(std::getenv("TERM"));
}

Palette Palette::from_terminal(const char* term) {
  Palette palette;
  if (term == nullptr || *term == '\0')
    return palette;

  // setupterm replaces the process's current terminal; keep whatever was
  // there so this lookup leaves no trace. With an error pointer it neither
  // prints nor exits when the type has no description.
  TERMINAL* previous = set_curterm(nullptr);
  int error = 0;
  if (setupterm(term, 1, &error) != 0) {
    set_curterm(previous);
    return palette;
  }

  // The capability strings live in the description and tiparm's result in a
  // buffer it reuses, so everything is copied before the description goes.
  const char* setaf_text = string_capability("setaf");
  const char* sgr0_text = string_capability("sgr0");
  const int colours = tigetnum("colors");
  if (setaf_text != nullptr && sgr0_text != nullptr) {
    palette.reset_ = sgr0_text;
    for (Colour colour : {Colour::Red, Colour::Green, Colour::Yellow}) {
      const int number = static_cast<int>(colour);
      if (number >= colours)
        continue;
      if (const char* sequence = tiparm(setaf_text, number); sequence != nullptr) {
        palette.set_foreground_[number] = sequence;
      }
    }
  }
  palette.colours_ = colours > 0 ? colours : 0;
  palette.enabled_ = true;

  del_curterm(cur_term);
  set_curterm(previous);
  return palette;
}

std::string Palette::paint(std::string_view word, Colour colour) const {
  const std::string& sequence = set_foreground_[static_cast<int>(colour)];
  if (!enabled_ || sequence.empty())
    return std::string(word);
  std::string painted;
  painted.reserve(sequence.size() + word.size() + reset_.size());
  painted += sequence;
  painted += word;
  painted += reset_;
  return painted;
}

}  // namespace check_harness
