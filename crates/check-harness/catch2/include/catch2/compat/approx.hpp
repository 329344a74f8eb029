// Approx: a floating-point value compared with a tolerance, relative to the
// value (epsilon, by default 100 float epsilons) or absolute (margin).
#pragma once

#include <limits>
#include <string>
#include <type_traits>

#include "catch2/compat/stringify.hpp"

namespace Catch {

// Holds a double with its tolerances and lets it stand on either side of ==, !=, <= and >= against
// anything a double can be constructed from. Each comparison converts the other operand to double
// and leaves the tolerance test to equals(), so the operators share one notion of equality. An
// Approx is not itself convertible to double, so two of them cannot be compared with each other.
class Approx {
 public:
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  explicit Approx(const T& value) : value_(static_cast<double>(value)) {}

  static Approx custom() { return Approx(0); }

  // Uses this object as a template: the result has the new value but keeps the tolerances set
  // here, so custom().margin(0.5)(3) is 3 with margin 0.5.
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  Approx operator()(const T& value) const {
    Approx approx(value);
    approx.epsilon_ = epsilon_;
    approx.margin_ = margin_;
    approx.scale_ = scale_;
    return approx;
  }
  Approx operator-() const {
    Approx negated = *this;
    negated.value_ = -value_;
    return negated;
  }
  // The setters change this object and return a reference to it for chaining; on a temporary, that
  // reference must not outlive the full expression.
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  Approx& epsilon(const T& fraction) {
    set_epsilon(static_cast<double>(fraction));
    return *this;
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  Approx& margin(const T& absolute) {
    set_margin(static_cast<double>(absolute));
    return *this;
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  Approx& scale(const T& scale) {
    scale_ = static_cast<double>(scale);
    return *this;
  }

  std::string toString() const;

  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator==(const T& left, const Approx& right) {
    return right.equals(static_cast<double>(left));
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator==(const Approx& left, const T& right) {
    return left.equals(static_cast<double>(right));
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator!=(const T& left, const Approx& right) {
    return !(left == right);
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator!=(const Approx& left, const T& right) {
    return !(left == right);
  }
  // The ordered comparisons accept a strict inequality or approximate equality, so a left side
  // slightly above the value still passes <= when equals() accepts it.
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator<=(const T& left, const Approx& right) {
    return static_cast<double>(left) < right.value_ || left == right;
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator<=(const Approx& left, const T& right) {
    return left.value_ < static_cast<double>(right) || left == right;
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator>=(const T& left, const Approx& right) {
    return static_cast<double>(left) > right.value_ || left == right;
  }
  template <class T, std::enable_if_t<std::is_constructible_v<double, T>, int> = 0>
  friend bool operator>=(const Approx& left, const T& right) {
    return left.value_ > static_cast<double>(right) || left == right;
  }

 private:
  bool equals(double other) const;
  void set_epsilon(double fraction);
  void set_margin(double absolute);

  double value_;
  // Float's epsilon is about 1.19e-7, so the default fraction is about 1.19e-5, even though the
  // values are doubles.
  double epsilon_ = static_cast<double>(std::numeric_limits<float>::epsilon()) * 100;
  double margin_ = 0;
  double scale_ = 0;
};

namespace literals {
// Takes literals such as 1.5_a, the overload below 2_a. A literal carries no sign, so -1.5_a goes
// through the unary minus above.
inline Approx operator""_a(long double value) {
  return Approx(value);
}
inline Approx operator""_a(unsigned long long value) {
  return Approx(value);
}
}  // namespace literals

// Lets a failed check's expansion print an Approx through toString().
template <>
struct StringMaker<Approx> {
  static std::string convert(const Approx& value) { return value.toString(); }
};

}  // namespace Catch
