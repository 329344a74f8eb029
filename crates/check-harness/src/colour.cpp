/*
 * Returns each word as plain text, whatever colour is asked for.
 */
#include "colour.hpp"

namespace check_harness {

Palette Palette::from_terminal() {
  return Palette();
}

std::string Palette::paint(std::string_view word, Colour) const {
  return std::string(word);
}

}  // namespace check_harness
