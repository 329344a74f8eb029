// Expression decomposition: CHECK(a == b) keeps both operands, so that a
// failure shows their values ("1 == 2") beside the expression as written.
// The comparison itself is the one the expression asks for, evaluated once.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "catch2/compat/stringify.hpp"

namespace Catch {

// What a check evaluated: whether it held, and how to show its operands.
class ITransientExpression {
 public:
  constexpr explicit ITransientExpression(bool result) : result_(result) {}
  bool getResult() const { return result_; }
  virtual std::string expansion() const = 0;

 protected:
  ~ITransientExpression() = default;

 private:
  bool result_;
};

template <class Left, class Right>
class BinaryExpr final : public ITransientExpression {
 public:
  BinaryExpr(bool result, Left left, const char* operation, Right right)
      : ITransientExpression(result), left_(left), operation_(operation), right_(right) {}
  std::string expansion() const override {
    return Detail::stringify(left_) + " " + operation_ + " " + Detail::stringify(right_);
  }

 private:
  Left left_;
  const char* operation_;
  Right right_;
};

template <class Value>
class UnaryExpr final : public ITransientExpression {
 public:
  explicit UnaryExpr(Value value) : ITransientExpression(static_cast<bool>(value)), value_(value) {}
  std::string expansion() const override { return Detail::stringify(value_); }

 private:
  Value value_;
};

// The comparisons as the expression wrote them; mixed signedness compares as
// the language does, without the warning that the operands' types would give.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wfloat-equal"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
#endif
namespace Detail {
template <class L, class R>
bool equal(const L& left, const R& right) {
  return static_cast<bool>(left == right);
}
template <class L, class R>
bool not_equal(const L& left, const R& right) {
  return static_cast<bool>(left != right);
}
template <class L, class R>
bool less(const L& left, const R& right) {
  return static_cast<bool>(left < right);
}
template <class L, class R>
bool less_equal(const L& left, const R& right) {
  return static_cast<bool>(left <= right);
}
template <class L, class R>
bool greater(const L& left, const R& right) {
  return static_cast<bool>(left > right);
}
template <class L, class R>
bool greater_equal(const L& left, const R& right) {
  return static_cast<bool>(left >= right);
}
}  // namespace Detail
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

template <class Left>
class ExprLhs {
 public:
  explicit ExprLhs(Left left) : left_(left) {}

  template <class R>
  BinaryExpr<Left, const R&> operator==(const R& right) const {
    return {Detail::equal(left_, right), left_, "==", right};
  }
  template <class R>
  BinaryExpr<Left, const R&> operator!=(const R& right) const {
    return {Detail::not_equal(left_, right), left_, "!=", right};
  }
  template <class R>
  BinaryExpr<Left, const R&> operator<(const R& right) const {
    return {Detail::less(left_, right), left_, "<", right};
  }
  template <class R>
  BinaryExpr<Left, const R&> operator<=(const R& right) const {
    return {Detail::less_equal(left_, right), left_, "<=", right};
  }
  template <class R>
  BinaryExpr<Left, const R&> operator>(const R& right) const {
    return {Detail::greater(left_, right), left_, ">", right};
  }
  template <class R>
  BinaryExpr<Left, const R&> operator>=(const R& right) const {
    return {Detail::greater_equal(left_, right), left_, ">=", right};
  }
  // Integral literals compared against a bool, as in CHECK(flag == 0).
  BinaryExpr<Left, bool> operator==(bool right) const {
    return {Detail::equal(left_, right), left_, "==", right};
  }
  BinaryExpr<Left, bool> operator!=(bool right) const {
    return {Detail::not_equal(left_, right), left_, "!=", right};
  }

  // && and || would evaluate before the decomposition could see them.
  template <class R>
  void operator&&(const R&) const = delete;
  template <class R>
  void operator||(const R&) const = delete;

  UnaryExpr<Left> makeUnaryExpr() const { return UnaryExpr<Left>(left_); }

 private:
  Left left_;
};

struct Decomposer {
  template <class T, std::enable_if_t<!std::is_arithmetic_v<std::decay_t<T>>, int> = 0>
  ExprLhs<const T&> operator<=(const T& left) const {
    return ExprLhs<const T&>(left);
  }
  // Arithmetic values by copy, so that a bit-field can stand on the left.
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  ExprLhs<T> operator<=(T left) const {
    return ExprLhs<T>(left);
  }
};

// Either shape reaches the check's report as an expression.
template <class Left>
UnaryExpr<Left> as_expression(const ExprLhs<Left>& left) {
  return left.makeUnaryExpr();
}
inline const ITransientExpression& as_expression(const ITransientExpression& expression) {
  return expression;
}

}  // namespace Catch
