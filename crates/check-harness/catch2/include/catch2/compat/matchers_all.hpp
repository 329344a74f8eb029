// The common matchers: strings, floating point, vectors, exceptions and
// predicates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catch2/compat/matchers.hpp"
#include "catch2/compat/stringify.hpp"

namespace Catch {

// Each factory function builds a small matcher object that keeps its own copy of the expected
// text, number, vector or predicate, so it does not depend on the factory's arguments afterwards.
// match() then decides whether a value passes, and describe() words the expectation. Equals and
// Contains are overload sets in which the argument's type picks the matcher: text, a whole vector
// or a single element. The template matchers are defined in full here, while the string and
// floating-point ones only declare match() and describe().
enum class CaseSensitive { Yes, No };

namespace Matchers {

// The string matchers: Equals, Contains (ContainsSubstring), StartsWith,
// EndsWith and Matches (the whole text against an ECMAScript regex).
class StringMatcher final : public MatcherBase<std::string> {
 public:
  enum class Kind { Equals, Contains, StartsWith, EndsWith, Matches };
  StringMatcher(Kind kind, std::string text, CaseSensitive sensitivity)
      : kind_(kind), text_(std::move(text)), sensitivity_(sensitivity) {}
  bool match(const std::string& arg) const override;
  std::string describe() const override;

 private:
  Kind kind_;
  // The regex source when kind_ is Matches, otherwise the literal text to compare with.
  std::string text_;
  CaseSensitive sensitivity_;
};

// The braced return needs StringMatcher's constructor to stay non-explicit; the other string
// factories rely on the same.
inline StringMatcher Equals(const std::string& text, CaseSensitive sensitivity = CaseSensitive::Yes) {
  return {StringMatcher::Kind::Equals, text, sensitivity};
}
inline StringMatcher ContainsSubstring(const std::string& text,
                                       CaseSensitive sensitivity = CaseSensitive::Yes) {
  return {StringMatcher::Kind::Contains, text, sensitivity};
}
inline StringMatcher Contains(const std::string& text, CaseSensitive sensitivity = CaseSensitive::Yes) {
  return ContainsSubstring(text, sensitivity);
}
// A string literal or char pointer fits this overload exactly. The pointer must not be null, since
// it is turned into a std::string.
inline StringMatcher Contains(const char* text, CaseSensitive sensitivity = CaseSensitive::Yes) {
  return ContainsSubstring(text, sensitivity);
}
inline StringMatcher StartsWith(const std::string& text, CaseSensitive sensitivity = CaseSensitive::Yes) {
  return {StringMatcher::Kind::StartsWith, text, sensitivity};
}
inline StringMatcher EndsWith(const std::string& text, CaseSensitive sensitivity = CaseSensitive::Yes) {
  return {StringMatcher::Kind::EndsWith, text, sensitivity};
}
// The pattern is only stored at this point and no regex is built, so a malformed one goes
// unnoticed by this call.
inline StringMatcher Matches(const std::string& pattern, CaseSensitive sensitivity = CaseSensitive::Yes) {
  return {StringMatcher::Kind::Matches, pattern, sensitivity};
}

// Floating point: within an absolute margin, within a relative one, or
// within a number of representable values.
class FloatingMatcher final : public MatcherBase<double> {
 public:
  enum class Kind { Abs, Rel, Ulp };
  FloatingMatcher(Kind kind, double target, double margin, bool single, std::uint64_t ulps = 0)
      : kind_(kind), target_(target), margin_(margin), single_(single), ulps_(ulps) {}
  // The argument is a double, so a float under test is widened before it gets here; single_ is
  // what remembers that the target was a float.
  bool match(const double& arg) const override;
  std::string describe() const override;

 private:
  Kind kind_;
  double target_;
  // An absolute distance for Abs, a fraction for Rel, and 0 for Ulp, which counts in ulps_
  // instead.
  double margin_;
  bool single_;  // WithinULP on a float counts floats
  std::uint64_t ulps_;
};

inline FloatingMatcher WithinAbs(double target, double margin) {
  return {FloatingMatcher::Kind::Abs, target, margin, false};
}
inline FloatingMatcher WithinRel(double target, double epsilon) {
  return {FloatingMatcher::Kind::Rel, target, epsilon, false};
}
// The default fraction is 100 times the double epsilon, about 2.2e-14.
inline FloatingMatcher WithinRel(double target) {
  return {FloatingMatcher::Kind::Rel, target, 100 * std::numeric_limits<double>::epsilon(), false};
}
// Both arguments must be floats to land here. A mix such as WithinRel(1.0f, 0.1) is ambiguous
// between this overload and the double one, and does not compile.
inline FloatingMatcher WithinRel(float target, float epsilon) {
  return {FloatingMatcher::Kind::Rel, target, epsilon, true};
}
// The default is far looser than for doubles: 100 times the float epsilon is about 1.2e-5.
inline FloatingMatcher WithinRel(float target) {
  return {FloatingMatcher::Kind::Rel, target, 100 * std::numeric_limits<float>::epsilon(), true};
}
inline FloatingMatcher WithinULP(double target, std::uint64_t ulps) {
  return {FloatingMatcher::Kind::Ulp, target, 0, false, ulps};
}
// An integer target, as in WithinULP(1, 2), converts equally well to float and double, so the call
// is ambiguous; write 1.0 or 1.0f.
inline FloatingMatcher WithinULP(float target, std::uint64_t ulps) {
  return {FloatingMatcher::Kind::Ulp, target, 0, true, ulps};
}

// Vectors.
template <class T, class Alloc = std::allocator<T>>
class VectorContainsElementMatcher final : public MatcherBase<std::vector<T, Alloc>> {
 public:
  explicit VectorContainsElementMatcher(const T& element) : element_(element) {}
  bool match(const std::vector<T, Alloc>& arg) const override {
    // Uses T's operator==. An empty vector holds nothing, so it does not match.
    return std::find(arg.begin(), arg.end(), element_) != arg.end();
  }
  std::string describe() const override { return "Contains: " + ::Catch::Detail::stringify(element_); }

 private:
  T element_;
};

template <class T, class Alloc = std::allocator<T>>
class VectorMatcher final : public MatcherBase<std::vector<T, Alloc>> {
 public:
  enum class Kind { Contains, Equals, UnorderedEquals };
  VectorMatcher(Kind kind, const std::vector<T, Alloc>& values) : kind_(kind), values_(values) {}
  bool match(const std::vector<T, Alloc>& arg) const override {
    switch (kind_) {
      case Kind::Contains:
        // Looks up each expected value on its own, so order and repeats do not count: expected {1,
        // 1} matches {2, 1}. An empty expected vector matches everything.
        return std::all_of(values_.begin(), values_.end(), [&](const T& value) {
          return std::find(arg.begin(), arg.end(), value) != arg.end();
        });
      case Kind::Equals:
        return arg == values_;
      case Kind::UnorderedEquals:
        // The sizes must be compared first, because this form of is_permutation reads as many
        // elements from values_ as arg has. Repeats count here: {1, 2, 2} matches {2, 1, 2} but
        // not {1, 1, 2}.
        return arg.size() == values_.size() && std::is_permutation(arg.begin(), arg.end(), values_.begin());
    }
    return false;
  }
  std::string describe() const override {
    // The last arm takes whatever is not Contains or Equals, so a new Kind needs its own word here
    // as well as a case in match().
    const char* word = kind_ == Kind::Contains ? "Contains: "
                       : kind_ == Kind::Equals ? "Equals: "
                                               : "UnorderedEquals: ";
    return word + ::Catch::Detail::stringify(values_);
  }

 private:
  Kind kind_;
  std::vector<T, Alloc> values_;
};

// More specialised than the element overload of Contains below, so a vector argument is taken as a
// set of values to find, not as one element.
template <class T, class Alloc>
VectorMatcher<T, Alloc> Contains(const std::vector<T, Alloc>& values) {
  return {VectorMatcher<T, Alloc>::Kind::Contains, values};
}
template <class T, class Alloc>
VectorMatcher<T, Alloc> Equals(const std::vector<T, Alloc>& values) {
  return {VectorMatcher<T, Alloc>::Kind::Equals, values};
}
template <class T, class Alloc>
VectorMatcher<T, Alloc> UnorderedEquals(const std::vector<T, Alloc>& values) {
  return {VectorMatcher<T, Alloc>::Kind::UnorderedEquals, values};
}
// T comes from the element alone and must be the vector's exact element type: VectorContains(1) is
// for std::vector<int>, and a std::vector<long> needs 1L or an explicit T.
template <class T, class Alloc = std::allocator<T>>
VectorContainsElementMatcher<T, Alloc> VectorContains(const T& element) {
  return VectorContainsElementMatcher<T, Alloc>(element);
}

// A range that holds an element: Contains(3) on any range.
template <class T>
class ContainsElementMatcher final : public MatcherGenericBase {
 public:
  explicit ContainsElementMatcher(T element) : element_(std::move(element)) {}
  // The range's type is settled only when a value is matched, so one matcher serves different
  // containers. An empty range gives false.
  template <class Range>
  bool match(const Range& range) const {
    for (const auto& value : range) {
      if (value == element_)
        return true;
    }
    return false;
  }
  std::string describe() const override { return "contains element " + ::Catch::Detail::stringify(element_); }

 private:
  T element_;
};
// Leaves out whatever converts to std::string, which goes to the substring overloads, and matchers
// themselves. Contains(3) and Contains('a') come here; a std::string never does, so use
// VectorContains to find one in a vector.
template <class T,
          std::enable_if_t<!std::is_convertible_v<const T&, std::string> && !Detail::is_matcher<T>, int> = 0>
ContainsElementMatcher<T> Contains(const T& element) {
  return ContainsElementMatcher<T>(element);
}

// Exceptions: what() equals the text.
class ExceptionMessageMatcher final : public MatcherBase<std::exception> {
 public:
  explicit ExceptionMessageMatcher(std::string message) : message_(std::move(message)) {}
  // message_ is a std::string, so this compares characters and not pointers. The whole message
  // must be equal, case included.
  bool match(const std::exception& exception) const override { return exception.what() == message_; }
  std::string describe() const override {
    return "exception message matches " + ::Catch::Detail::stringify(message_);
  }

 private:
  std::string message_;
};
inline ExceptionMessageMatcher Message(const std::string& message) {
  return ExceptionMessageMatcher(message);
}

// What a function of the value says, with a description of it.
template <class T>
class PredicateMatcher final : public MatcherBase<T> {
 public:
  // An empty std::function is accepted here but throws std::bad_function_call once match() calls
  // it.
  PredicateMatcher(std::function<bool(const T&)> predicate, std::string description)
      : predicate_(std::move(predicate)), description_(std::move(description)) {}
  bool match(const T& value) const override { return predicate_(value); }
  std::string describe() const override {
    return description_.empty() ? "matches undescribed predicate"
                                : "matches predicate: \"" + description_ + "\"";
  }

 private:
  std::function<bool(const T&)> predicate_;
  std::string description_;
};
// T cannot be deduced from the function and has to be written, as in Predicate<int>(isEven, "is
// even"); Function is still deduced.
template <class T, class Function>
PredicateMatcher<T> Predicate(Function&& predicate, std::string description = "") {
  return PredicateMatcher<T>(std::forward<Function>(predicate), std::move(description));
}

}  // namespace Matchers
}  // namespace Catch
