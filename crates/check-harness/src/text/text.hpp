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

}  // namespace check_harness
