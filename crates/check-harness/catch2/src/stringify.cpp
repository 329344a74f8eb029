// The texts of values in a failed check's expansion.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include <catch2/compat/stringify.hpp>

namespace Catch::Detail {
namespace {

// Fixed notation with `precision` digits, less the zeros that end it: 1.5,
// 0.1, 3.0.
std::string fixed_text(double value, int precision) {
  // NaN and the infinities are answered first, as they have no decimals to trim. They come out as
  // nan, inf and -inf.
  if (std::isnan(value))
    return "nan";
  if (std::isinf(value))
    return value > 0 ? "inf" : "-inf";
  std::ostringstream out;
  out.precision(precision);
  out << std::fixed << value;
  std::string text = out.str();
  const std::size_t point = text.find('.');
  if (point != std::string::npos) {
    std::size_t last = text.find_last_not_of('0');
    // When only zeros follow the point, one of them is kept: 3.0000000000 becomes 3.0 and not
    // "3.", while 1.5000000000 is cut right after the 5.
    if (last == point)
      ++last;
    text.erase(last + 1);
  }
  return text;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  return quoted + "\"";
}

std::string double_text(double value) {
  return fixed_text(value, 10);
}

std::string float_text(float value) {
  std::string text = fixed_text(static_cast<double>(value), 5);
  if (std::isfinite(value))
    text += "f";
  return text;
}

// The value travels as an untyped pointer, so `write` must cast it back to the type its address
// was taken from.
std::string streamed(void (*write)(std::ostream&, const void*), const void* value) {
  std::ostringstream out;
  write(out, value);
  return out.str();
}

}  // namespace Catch::Detail
