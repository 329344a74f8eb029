// JSON string escaping and the plain shortest decimals of the record stream.
#include "text/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <limits>
#include <string>

#include "text/number_text.hpp"

namespace check_harness {
namespace {

// Compares json_escape, shortest_decimal and seconds_of with exact texts and values, then checks
// the first two by reading their output back. A JSON parser has to return the escaped byte, and
// from_chars the very same double, so a wrong escape or a lost digit shows up even where no table
// row covers it. The tests are independent and share no state.
TEST(JsonEscape, EscapesQuoteBackslashAndEveryControlByte) {
  struct Case {
    std::string input;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01\x07\x0b\x0e\x1f", "\\u0001\\u0007\\u000b\\u000e\\u001f"},
      {"\x7f", "\\u007f"},
      {"/ ' < > &", "/ ' < > &"},
      // Non-ASCII bytes are copied, valid UTF-8 or not.
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"\xff\xfe\x80", "\xff\xfe\x80"},
      {"a \"b\"\n\\c", "a \\\"b\\\"\\n\\\\c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_escape(c.input), c.escaped) << "input: " << c.input;
}

TEST(JsonEscape, EveryAsciiByteReadsBackThroughAJsonParser) {
  // Stops before 0x80, because a lone byte from there on is not valid UTF-8 and the parser would
  // reject it.
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string original(1, static_cast<char>(byte));
    const auto parsed = nlohmann::json::parse("\"" + json_escape(original) + "\"");
    EXPECT_EQ(parsed.get<std::string>(), original) << byte;
  }
}

TEST(ShortestDecimal, PlainDigitsWithoutExponent) {
  struct Case {
    double value;
    std::string text;
  };
  // Negative zero loses its sign. 0.1 + 0.2 needs all 17 digits to read back exactly, and 5e-324,
  // the smallest double above zero, takes 323 zeros before its 5.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {0.5, "0.5"},
      {0.0123, "0.0123"},
      {0.00001, "0.00001"},
      {1.5e-7, "0.00000015"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e21, "1000000000000000000000"},
      {1.5e22, "15000000000000000000000"},
      {12345678.9, "12345678.9"},
      {5e-324, "0." + std::string(323, '0') + "5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortest_decimal(c.value), c.text) << c.text;
}

TEST(ShortestDecimal, ReadsBackAsTheSameDouble) {
  const double values[] = {
      0.1 + 0.2, 1e-5, 7.000001, 1e21, 1.7976931348623157e308, 2.2250738585072014e-308, 3.0e-3, 60.000000001};
  for (double value : values) {
    const std::string text = shortest_decimal(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Stays 0 if nothing can be parsed, which no value in the list equals, so a failed read fails
    // the comparison.
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
}

TEST(SecondsOf, KeepsNanosecondsOfLongDurations) {
  EXPECT_EQ(seconds_of(std::chrono::nanoseconds(0)), 0.0);
  EXPECT_EQ(seconds_of(std::chrono::milliseconds(12)), 0.012);
  EXPECT_EQ(shortest_decimal(seconds_of(std::chrono::microseconds(10))), "0.00001");
  // A float would lose the final 1 here; ten significant digits need a double.
  EXPECT_EQ(shortest_decimal(seconds_of(std::chrono::nanoseconds(3'000'000'001))), "3.000000001");
}

}  // namespace
}  // namespace check_harness
