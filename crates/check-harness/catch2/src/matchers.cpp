// The common matchers' tests and descriptions.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

#include <catch2/compat/matchers_all.hpp>

namespace Catch::Matchers {
namespace {

// Lowers byte by byte. The cast to unsigned char is required, since tolower is undefined for
// negative values other than EOF, which a plain char can hold.
std::string folded(const std::string& text, CaseSensitive sensitivity) {
  if (sensitivity == CaseSensitive::Yes)
    return text;
  std::string lower = text;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The distance between two values in representable steps of their type.
template <class Float, class Bits>
std::uint64_t ulp_distance(Float left, Float right) {
  Bits left_bits = 0;
  Bits right_bits = 0;
  std::memcpy(&left_bits, &left, sizeof left);
  std::memcpy(&right_bits, &right, sizeof right);
  // Ordered as integers: negative values count down from the sign bit.
  const auto ordered = [](Bits bits) -> std::int64_t {
    // Floating formats store sign and magnitude, so the raw bits of negative values grow as the
    // value falls. Negating the magnitude puts both signs on one scale: 0.0 and -0.0 both become
    // 0, the smallest positive value 1 and the smallest negative one -1, which makes those two 2
    // steps apart.
    constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
    return (bits & sign) != 0 ? -static_cast<std::int64_t>(bits & ~sign) : static_cast<std::int64_t>(bits);
  };
  const std::int64_t distance = ordered(left_bits) - ordered(right_bits);
  return static_cast<std::uint64_t>(distance < 0 ? -distance : distance);
}

}  // namespace

// Both sides are folded first, so the plain comparisons below need no case handling of their own.
// An empty text matches every subject under Contains, StartsWith and EndsWith.
bool StringMatcher::match(const std::string& arg) const {
  const std::string subject = folded(arg, sensitivity_);
  const std::string text = folded(text_, sensitivity_);
  switch (kind_) {
    case Kind::Equals:
      return subject == text;
    case Kind::Contains:
      return subject.find(text) != std::string::npos;
    case Kind::StartsWith:
      // With a start position of 0, rfind can match only at the front, so the rest of the subject
      // is not searched.
      return subject.rfind(text, 0) == 0;
    case Kind::EndsWith:
      // The size test must come first: the sizes are unsigned, and the subtraction would wrap for
      // a subject shorter than the text.
      return subject.size() >= text.size() &&
             subject.compare(subject.size() - text.size(), text.size(), text) == 0;
    case Kind::Matches:
      // Uses the unfolded strings, because lowering a pattern would change its meaning: \D would
      // turn into \d. The icase flag ignores case instead. The whole subject has to match, and an
      // invalid pattern makes the constructor throw std::regex_error.
      return std::regex_match(arg, std::regex(text_, sensitivity_ == CaseSensitive::Yes
                                                         ? std::regex::ECMAScript
                                                         : std::regex::ECMAScript | std::regex::icase));
  }
  return false;
}

std::string StringMatcher::describe() const {
  const char* word = kind_ == Kind::Equals       ? "equals: "
                     : kind_ == Kind::Contains   ? "contains: "
                     : kind_ == Kind::StartsWith ? "starts with: "
                     : kind_ == Kind::EndsWith   ? "ends with: "
                                                 : "matches ";
  std::string text = word + ::Catch::Detail::stringify(text_);
  // A regular expression states its case rule either way; the other kinds mention it only when
  // case is ignored.
  if (kind_ == Kind::Matches)
    text += sensitivity_ == CaseSensitive::Yes ? " case sensitively" : " case insensitively";
  else if (sensitivity_ == CaseSensitive::No)
    text += " (case insensitive)";
  return text;
}

bool FloatingMatcher::match(const double& arg) const {
  switch (kind_) {
    case Kind::Abs:
      // The margin itself still matches, and a NaN on either side makes the comparison false.
      return std::fabs(arg - target_) <= margin_;
    case Kind::Rel:
      // Equality is tested first so that two equal infinities match, since their difference is
      // NaN. Otherwise the larger magnitude scales the margin: with 0.01, the values 100 and 101
      // differ by 1, within 1.01.
      return arg == target_ ||
             std::fabs(arg - target_) <= margin_ * std::max(std::fabs(arg), std::fabs(target_));
    case Kind::Ulp:
      // A NaN has a bit pattern like any other value and would yield a distance, so it is refused
      // beforehand.
      if (std::isnan(arg) || std::isnan(target_))
        return false;
      // Steps are counted in the type the matcher was made for. One float step spans 2^29 double
      // steps for normal values, so counting a float as a double would fail nearly every small
      // limit.
      if (single_)
        return ulp_distance<float, std::uint32_t>(static_cast<float>(arg), static_cast<float>(target_)) <=
               ulps_;
      return ulp_distance<double, std::uint64_t>(arg, target_) <= ulps_;
  }
  return false;
}

std::string FloatingMatcher::describe() const {
  const std::string target = ::Catch::Detail::stringify(target_);
  switch (kind_) {
    case Kind::Abs:
      return "is within " + ::Catch::Detail::stringify(margin_) + " of " + target;
    case Kind::Rel:
      // The margin is stored as a fraction and shown as a percentage: 0.01 reads as 1%.
      return "and " + target + " are within " + ::Catch::Detail::stringify(margin_ * 100) + "% of each other";
    case Kind::Ulp:
      return "is within " + std::to_string(ulps_) + " ULPs of " + target;
  }
  return {};
}

}  // namespace Catch::Matchers
