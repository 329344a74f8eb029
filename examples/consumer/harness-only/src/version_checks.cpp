// Checks of a small version-number type with the ordering checks; the whole
// program needs the harness and nothing else of the package.
#include <charconv>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>

namespace {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  // Compares members in declaration order, so major must stay before minor and minor before patch;
  // the default also supplies ==.
  auto operator<=>(const Version&) const = default;
  // Shown by the checks when one fails.
  std::string debug() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  }
};

// "MAJOR.MINOR.PATCH" in decimal, nothing around it.
std::optional<Version> parse_version(std::string_view text) {
  Version version;
  std::uint32_t* const parts[] = {&version.major, &version.minor, &version.patch};
  const char* position = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t index = 0; index < 3; ++index) {
    // The second and third numbers each need a dot first. "1.2" fails here, since the text ends
    // where the second dot should be.
    if (index > 0) {
      if (position == end || *position != '.')
        return std::nullopt;
      ++position;
    }
    // For an unsigned target from_chars takes no sign and no leading blank, and reports an error
    // for no digits or a value beyond 32 bits. In "1..3" it meets the second dot and finds no
    // digits. Leading zeros pass.
    const auto [next, error] = std::from_chars(position, end, *parts[index]);
    if (error != std::errc{})
      return std::nullopt;
    position = next;
  }
  if (position != end)
    return std::nullopt;
  return version;
}

Version version_of(std::string_view text) {
  const std::optional<Version> version = parse_version(text);
  // The check is fatal, so the dereference below is reached only with a value.
  VORN_CHECK_MSG(version.has_value(), std::string(text) + " is a version");
  return *version;
}

}  // namespace

VORN_CHECK_CASE(version, orders_by_number_not_by_text) {
  // As text "1.9.0" would sort after "1.10.0", because '9' is above '1'; as numbers 9 is below 10.
  VORN_CHECK_LT(version_of("1.9.0"), version_of("1.10.0"));
  VORN_CHECK_GT(version_of("2.0.0"), version_of("1.99.99"));
}

VORN_CHECK_CASE(version, equal_versions_are_within_both_bounds) {
  const Version minimum = version_of("0.1.0");
  VORN_CHECK_LE(version_of("0.1.0"), minimum);
  VORN_CHECK_GE(version_of("0.1.0"), minimum);
  VORN_CHECK_EQ(version_of("0.1.0"), minimum);
}

VORN_CHECK_CASE(version, rejects_incomplete_text) {
  VORN_CHECK(!parse_version("1.2").has_value());
  VORN_CHECK(!parse_version("1.2.3.4").has_value());
  VORN_CHECK(!parse_version("1..3").has_value());
}

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
}
