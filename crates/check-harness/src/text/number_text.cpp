/*
 * Turns a duration into seconds and a double into plain decimal digits. std::to_chars picks the
 * digits, and its result goes through expand_exponent only when it chose scientific form.
 */
#include "text/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace check_harness {
namespace {

// Rewrites to_chars' scientific form ("d.ddde±x") as plain digits.
std::string expand_exponent(std::string_view scientific) {
  std::string sign;
  if (!scientific.empty() && scientific.front() == '-') {
    sign = "-";
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  const std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over first.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                  scientific.data() + scientific.size(), exponent);

  std::string digits;
  for (char c : mantissa) {
    if (c != '.')
      digits += c;
  }
  // The decimal point sits after the first digit, shifted by the exponent.
  const long point = 1L + exponent;
  // 1.25e-05 has digits 125 and point -4, giving 0.0000125; 1e+21 has point 22, so 21 zeros follow
  // the 1; 1.25e+01 has point 2 and splits into 12.5.
  std::string plain;
  if (point <= 0) {
    plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  return sign + plain;
}

}  // namespace

std::string shortest_decimal(double value) {
  // Durations are finite; anything else would not be a JSON number at all.
  if (value == 0 || !std::isfinite(value))
    return "0";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc())
    return "0";
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.find('e') == std::string_view::npos)
    return std::string(text);
  return expand_exponent(text);
}

double seconds_of(std::chrono::nanoseconds duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  // The cast truncates toward zero, so the rest has the sign of the duration: -1.5 s splits into
  // -1 and -500000000 ns, which still sum to -1.5.
  const auto rest = duration - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

}  // namespace check_harness
