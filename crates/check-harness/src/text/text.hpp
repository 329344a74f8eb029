// UTF-8 handling for captured output and arguments, which may hold any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace check_harness {

// One step of decoding at a position: a valid sequence, or the maximal prefix
// of a sequence that cannot be completed (at least one byte).
struct Utf8Step {
  std::size_t length = 0;
  bool valid = false;
};
Utf8Step next_utf8(std::string_view text, std::size_t position);

bool is_valid_utf8(std::string_view text);

// Replaces each maximal invalid subpart with U+FFFD, so that a truncated
// multi-byte sequence costs one replacement character, not one per byte.
std::string utf8_lossy(std::string_view text);

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// Hands utf8_lossy(text) to `sink` piece by piece without building it: runs
// of valid text as views into `text`, and the replacement character. Output
// of any size is reported this way without a second copy.
template <class Sink>
void for_each_utf8_lossy_piece(std::string_view text, Sink&& sink) {
  std::size_t run_start = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      ++position;
      continue;
    }
    const Utf8Step step = next_utf8(text, position);
    if (!step.valid) {
      if (position > run_start)
        sink(text.substr(run_start, position - run_start));
      sink(kUtf8Replacement);
      run_start = position + step.length;
    }
    position += step.length;
  }
  if (position > run_start)
    sink(text.substr(run_start, position - run_start));
}

}  // namespace check_harness
