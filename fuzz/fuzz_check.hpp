// Property checks for the fuzz targets: a violated property is a finding, so
// it stops the run with a trap that libFuzzer records as a crash, after
// printing which property failed.
#pragma once

#include <cstdio>
#include <string_view>

namespace vorn_fuzz {

[[noreturn]] inline void violated(std::string_view property) {
  std::fprintf(stderr, "property violated: %.*s\n", static_cast<int>(property.size()), property.data());
  std::fflush(stderr);
  __builtin_trap();
}

inline void require(bool holds, std::string_view property) {
  if (!holds)
    violated(property);
}

}  // namespace vorn_fuzz
