// Strict unsigned decimal parsing for option values and environment settings.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace check_harness {

// The reasons a refusal message quotes after "(error: ".
inline constexpr std::string_view kEmptyNumber = "cannot parse integer from empty string";
inline constexpr std::string_view kInvalidDigit = "invalid digit found in string";
inline constexpr std::string_view kNumberTooLarge = "number too large to fit in target type";

// Parses an unsigned decimal number no greater than `max`: an optional leading
// '+', then digits only (no spaces, no sign alone). Characters are taken from
// left to right and the first problem met is the reason, so "99999999999999999999x"
// overflows before its bad digit is seen.
std::expected<std::uint64_t, std::string_view> parse_unsigned_decimal(std::string_view text,
                                                                      std::uint64_t max);

}  // namespace check_harness
