// Where a check or a case is written. The harness's own type rather than
// std::source_location, which C++17 lacks: a case file may be compiled at any
// level from C++17 on and still hand its positions to the C++23 library, so
// the type it hands over has one layout at every level.
#pragma once

#include <cstdint>

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace check_harness {

class SourceLocation {
 public:
  constexpr SourceLocation() noexcept = default;
  constexpr SourceLocation(const char* file, std::uint_least32_t line, std::uint_least32_t column) noexcept
      : file_(file), line_(line), column_(column) {}
#if defined(__cpp_lib_source_location)
  // Implicit, so that code written against std::source_location keeps working.
  constexpr SourceLocation(const std::source_location& location) noexcept
      : file_(location.file_name()), line_(location.line()), column_(location.column()) {}
#endif

  constexpr const char* file_name() const noexcept {
    return file_;
  }
  constexpr std::uint_least32_t line() const noexcept {
    return line_;
  }
  // 1 for the first column; 0 where the compiler cannot tell (g++ before
  // C++20 offers no column).
  constexpr std::uint_least32_t column() const noexcept {
    return column_;
  }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace check_harness

// The position where the macro stands, with its column where the compiler
// can tell it.
#if defined(__cpp_lib_source_location)
#define VORN_SOURCE_LOCATION_() ::check_harness::SourceLocation(std::source_location::current())
#elif defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define VORN_SOURCE_LOCATION_() \
  ::check_harness::SourceLocation(__builtin_FILE(), __builtin_LINE(), __builtin_COLUMN())
#endif
#endif
#ifndef VORN_SOURCE_LOCATION_
#define VORN_SOURCE_LOCATION_() ::check_harness::SourceLocation(__FILE__, __LINE__, 0)
#endif
