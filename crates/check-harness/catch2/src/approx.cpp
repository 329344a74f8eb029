#include <catch2/compat/approx.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Catch {

bool Approx::equals(double other) const {
  // Within the margin, or within epsilon times (scale + |value|): the
  // tolerance is relative to Approx's own value, as documented.
  const double difference = std::fabs(other - value_);
  if (other == value_ || difference <= margin_)
    return true;
  return difference <= epsilon_ * (scale_ + (std::isinf(value_) ? 0 : std::fabs(value_)));
}

void Approx::set_epsilon(double fraction) {
  if (!(fraction >= 0 && fraction <= 1))
    throw std::domain_error("Approx's epsilon must be between 0 and 1, got " + std::to_string(fraction));
  epsilon_ = fraction;
}

void Approx::set_margin(double absolute) {
  if (!(absolute >= 0))
    throw std::domain_error("Approx's margin must be 0 or more, got " + std::to_string(absolute));
  margin_ = absolute;
}

std::string Approx::toString() const {
  return "Approx( " + Detail::stringify(value_) + " )";
}

}  // namespace Catch
