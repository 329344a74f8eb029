#include "cli/number_parse.hpp"

namespace check_harness {

std::expected<std::uint64_t, std::string_view> parse_unsigned_decimal(std::string_view text,
                                                                      std::uint64_t max) {
  if (text.empty())
    return std::unexpected(kEmptyNumber);
  // A lone "+" has a sign but no digits: that counts as a bad digit, not as empty.
  if (text.front() == '+' && text.size() > 1)
    text.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::unexpected(kInvalidDigit);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10)
      return std::unexpected(kNumberTooLarge);
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace check_harness
