// The text each kind of value shows when a check fails: one table over the
// whole fallback chain, and the cases where the chain's order matters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "check_harness/check_harness.hpp"

namespace geo {
// A third-party type: printed through the customisation point only.
struct Point {
  int x;
  int y;
};
// Has both a debug() member and operator<<: debug() wins.
struct Labelled {
  std::string debug() const { return "Labelled(debug)"; }
};
// The table's Labelled row expects the debug() text, so a printer that tried streaming first would
// show "Labelled(stream)" and fail there.
inline std::ostream& operator<<(std::ostream& out, const Labelled&) {
  return out << "Labelled(stream)";
}
// Streams only.
struct Streamed {
  int value;
};
inline std::ostream& operator<<(std::ostream& out, const Streamed& streamed) {
  return out << "Streamed{" << streamed.value << "}";
}
// The underlying type is a byte, which a stream would print as a character. The table expects Blue
// as "4", so the value has to become a number before it is printed.
enum class Colour : std::uint8_t { Red = 1, Blue = 4 };
// Nothing to print it by.
struct Opaque {
  // Two 16-bit members leave no padding, so every byte of the dump is determined. With a = 0x0102
  // and b = 0xA0B0 a little-endian machine stores 02 01 b0 a0, the order the table expects; a
  // big-endian one would store 01 02 a0 b0.
  std::uint16_t a;
  std::uint16_t b;
};
}  // namespace geo

// This must stand before the first debug_text call on a Point: specialising a template after it
// was implicitly instantiated for the same type is ill-formed.
template <>
struct check_harness::DebugText<geo::Point> {
  static std::string text(const geo::Point& point) {
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
  }
};

namespace {

using check_harness::debug_text;

// The type is only a label for the failure message and takes no part in the comparison.
struct Row {
  std::string type;
  std::string text;
  std::string expected;
};

// Every text is computed while the table is being built, before the first comparison, so an
// exception from one conversion ends the test without naming its row.
TEST(DebugText, ShowsEachKindOfValue) {
  const int number = 7;
  // Plain char is text and is quoted, while signed and unsigned char are numbers; that is why the
  // byte containers show as [0, 255] and not as characters. Expected texts in raw strings hold the
  // escape itself: R"('\n')" is a backslash and an n between quotes, not a line break.
  const std::vector<Row> rows = {
      // The texts the built-in cases rely on.
      {"int", debug_text(-42), "-42"},
      {"std::uint32_t", debug_text(std::uint32_t{0xFFFABCDE}), "4294622430"},
      {"byte array", debug_text(std::array<std::uint8_t, 3>{1, 2, 3}), "[1, 2, 3]"},
      {"byte vector", debug_text(std::vector<std::uint8_t>{0, 255}), "[0, 255]"},
      {"std::string", debug_text(std::string("say \"hi\"")), R"("say \"hi\"")"},
      {"bool", debug_text(true), "true"},
      // Characters.
      {"char", debug_text('a'), "'a'"},
      {"char quote", debug_text('\''), R"('\'')"},
      {"char double quote", debug_text('"'), R"('"')"},
      {"char newline", debug_text('\n'), R"('\n')"},
      {"char past ASCII", debug_text(static_cast<char>(0xC3)), R"('\xc3')"},
      {"signed char", debug_text(static_cast<signed char>(-3)), "-3"},
      {"unsigned char", debug_text(static_cast<unsigned char>(200)), "200"},
      {"char32_t", debug_text(U'\u00e9'), "'\u00e9'"},
      {"char16_t surrogate", debug_text(static_cast<char16_t>(0xD800)), R"('\u{d800}')"},
      // Floating point, shortest round trip.
      {"double", debug_text(0.1 + 0.2), "0.30000000000000004"},
      {"float", debug_text(0.1f), "0.1"},
      {"double whole", debug_text(2.0), "2"},
      {"double infinity", debug_text(std::numeric_limits<double>::infinity()), "inf"},
      {"double NaN", debug_text(std::nan("")), "nan"},
      // Strings of every width.
      {"string literal", debug_text("lit"), R"("lit")"},
      {"std::string_view", debug_text(std::string_view("a\tb")), R"("a\tb")"},
      {"std::u8string", debug_text(std::u8string(u8"gr\u00fc\u00dfe")), "u8\"gr\u00fc\u00dfe\""},
      {"std::u16string", debug_text(std::u16string(u"\u00e9\U0001F600")), "u\"\u00e9\U0001F600\""},
      {"std::u16string lone surrogate", debug_text(std::u16string(1, char16_t{0xDC00})), R"(u"\u{dc00}")"},
      {"std::u32string", debug_text(std::u32string(U"x\"y")), R"(U"x\"y")"},
      {"std::wstring", debug_text(std::wstring(L"w")), R"(L"w")"},
      {"std::filesystem::path", debug_text(std::filesystem::path("/tmp/a b")), R"("/tmp/a b")"},
      // Pointers: addresses, never the text behind them.
      {"nullptr", debug_text(nullptr), "nullptr"},
      {"null const char*", debug_text(static_cast<const char*>(nullptr)), "nullptr"},
      {"null int*", debug_text(static_cast<int*>(nullptr)), "nullptr"},
      {"const char16_t* null", debug_text(static_cast<const char16_t*>(nullptr)), "nullptr"},
      // Composites.
      {"nested vector", debug_text(std::vector<std::vector<int>>{{1}, {}, {2, 3}}), "[[1], [], [2, 3]]"},
      {"vector of strings", debug_text(std::vector<std::string>{"a", "b"}), R"(["a", "b"])"},
      {"map", debug_text(std::map<int, std::string>{{1, "one"}}), R"([(1, "one")])"},
      {"pair", debug_text(std::pair(1, 'x')), "(1, 'x')"},
      {"tuple", debug_text(std::tuple(1, 2.5, std::string("s"))), R"((1, 2.5, "s"))"},
      {"empty tuple", debug_text(std::tuple<>()), "()"},
      {"optional", debug_text(std::optional<int>(3)), "optional(3)"},
      {"empty optional", debug_text(std::optional<int>()), "nullopt"},
      {"variant", debug_text(std::variant<int, std::string>("v")), R"("v")"},
      // The user's own types.
      {"customised", debug_text(geo::Point{1, -2}), "(1, -2)"},
      {"debug() before operator<<", debug_text(geo::Labelled{}), "Labelled(debug)"},
      {"operator<<", debug_text(geo::Streamed{number}), "Streamed{7}"},
      {"vector of streamed", debug_text(std::vector<geo::Streamed>{{1}}), "[Streamed{1}]"},
      {"enumeration", debug_text(geo::Colour::Blue), "4"},
      {"error_code", debug_text(std::make_error_code(std::errc::invalid_argument)),
       R"(OsError { code: 22, message: "Invalid argument" })"},
      {"unprintable", debug_text(geo::Opaque{0x0102, 0xA0B0}), "<4-byte object: 02 01 b0 a0>"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const Row& row : rows)
    EXPECT_EQ(row.text, row.expected) << row.type;
}

// The expected text comes from the C library's own %p, so the test does not depend on how the
// platform spells an address.
TEST(DebugText, ShowsAPointerAsItsAddress) {
  const char text[] = "value";
  const int number = 1;
  // Room for "0x", the 16 hex digits of a 64-bit address and the terminator, 19 bytes in all.
  char expected[32];
  std::snprintf(expected, sizeof expected, "%p", static_cast<const void*>(text + 1));
  // The pointer leads into the middle of the array, to "alue", so showing either the characters or
  // the start of the array would fail. Adding 1 also turns the array into a pointer; text itself
  // would be printed as an array.
  EXPECT_EQ(debug_text(static_cast<const char*>(text + 1)), expected);
  std::snprintf(expected, sizeof expected, "%p", static_cast<const void*>(&number));
  EXPECT_EQ(debug_text(&number), expected);
}

TEST(DebugText, ReadsACharArrayOnlyUpToItsEnd) {
  // All three elements are content, so the array's extent is the only thing that can stop the
  // read.
  const char unterminated[3] = {'a', 'b', 'c'};
  // The text ends at the first null even though x, y and z still lie inside the extent.
  const char early_end[6] = {'a', '\0', 'x', 'y', 'z', '\0'};
  EXPECT_EQ(debug_text(unterminated), R"("abc")");
  EXPECT_EQ(debug_text(early_end), R"("a")");
}

}  // namespace
