// Matchers for REQUIRE_THAT and CHECK_THAT: a base that suites derive their
// own from, and the combinations &&, || and !.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace Catch {
namespace Matchers {

// Gives matchers a common root for describing themselves and lets them be combined into larger
// matchers with &&, || and !. A combination is itself a matcher, so expressions nest to any depth,
// with match() and toString() recursing through the operands. The operators copy their operands
// into the result, so it stays valid after the temporaries in the expression are gone.
class MatcherUntypedBase {
 public:
  MatcherUntypedBase() = default;
  MatcherUntypedBase(const MatcherUntypedBase&) = default;
  MatcherUntypedBase& operator=(const MatcherUntypedBase&) = default;
  virtual ~MatcherUntypedBase() = default;
  std::string toString() const { return describe(); }

 protected:
  virtual std::string describe() const = 0;
};

template <class ArgT>
class MatcherBase : public MatcherUntypedBase {
 public:
  // The argument type is fixed by ArgT, unlike the combinations below, whose match() is a template
  // that passes the argument to each operand unchanged.
  virtual bool match(const ArgT& arg) const = 0;
};

// A matcher whose match is a template of its own (match(const T&)).
class MatcherGenericBase : public MatcherUntypedBase {};

namespace Detail {

// Decays first, so references and const matchers count too.
template <class M>
inline constexpr bool is_matcher = std::is_base_of_v<MatcherUntypedBase, std::decay_t<M>>;

template <class Left, class Right>
class AllOf final : public MatcherGenericBase {
 public:
  AllOf(Left left, Right right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class Arg>
  bool match(const Arg& arg) const {
    // The right matcher is not run when the left one fails.
    return left_.match(arg) && right_.match(arg);
  }
  std::string describe() const override {
    // The brackets keep grouping readable when combinations nest, as in "( ( a and b ) or c )".
    return "( " + left_.toString() + " and " + right_.toString() + " )";
  }

 private:
  Left left_;
  Right right_;
};

template <class Left, class Right>
class AnyOf final : public MatcherGenericBase {
 public:
  AnyOf(Left left, Right right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class Arg>
  bool match(const Arg& arg) const {
    return left_.match(arg) || right_.match(arg);
  }
  std::string describe() const override {
    return "( " + left_.toString() + " or " + right_.toString() + " )";
  }

 private:
  Left left_;
  Right right_;
};

template <class Inner>
class NotOf final : public MatcherGenericBase {
 public:
  explicit NotOf(Inner inner) : inner_(std::move(inner)) {}
  template <class Arg>
  bool match(const Arg& arg) const {
    return !inner_.match(arg);
  }
  std::string describe() const override { return "not " + inner_.toString(); }

 private:
  Inner inner_;
};

}  // namespace Detail

// Both operands must be matchers, which keeps this overload away from ordinary uses of &&. It
// builds a matcher and matches nothing yet.
template <class L, class R, std::enable_if_t<Detail::is_matcher<L> && Detail::is_matcher<R>, int> = 0>
Detail::AllOf<std::decay_t<L>, std::decay_t<R>> operator&&(const L& left, const R& right) {
  return {left, right};
}
template <class L, class R, std::enable_if_t<Detail::is_matcher<L> && Detail::is_matcher<R>, int> = 0>
Detail::AnyOf<std::decay_t<L>, std::decay_t<R>> operator||(const L& left, const R& right) {
  return {left, right};
}
template <class M, std::enable_if_t<Detail::is_matcher<M>, int> = 0>
Detail::NotOf<std::decay_t<M>> operator!(const M& matcher) {
  // The constructor is explicit, so the type is spelled out instead of using a braced return.
  return Detail::NotOf<std::decay_t<M>>(matcher);
}

namespace Impl {
using Matchers::MatcherBase;
}

}  // namespace Matchers

using Matchers::MatcherBase;

}  // namespace Catch
