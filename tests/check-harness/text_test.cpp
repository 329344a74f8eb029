// Lossy UTF-8 decoding of captured output and the quoted debug text of strings.
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "check_harness/check_harness.hpp"

namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  struct Row {
    std::string input;
    std::string expected;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Row rows[] = {
      {"", ""},
      {"plain ascii\n", "plain ascii\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", r},
      {"a\x80z", "a" + r + "z"},
      {"\xC3(", r + "("},                   // lead without its continuation
      {"\xE2\x82", r},                      // truncated three-byte sequence: one replacement
      {"\xE2\x82(", r + "("},               //
      {"\xF0\x9F\x98", r},                  // truncated four-byte sequence
      {"\xC0\xAF", r + r},                  // overlong lead is never valid
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(check_harness::utf8_lossy(row.input), row.expected) << testing::PrintToString(row.input);
    EXPECT_EQ(check_harness::is_valid_utf8(row.input), row.input == row.expected)
        << testing::PrintToString(row.input);
    // The piecewise form gives the same text, its valid runs read in place.
    const std::string_view input = row.input;
    std::string pieces;
    check_harness::for_each_utf8_lossy_piece(input, [&](std::string_view piece) {
      EXPECT_FALSE(piece.empty());
      const bool in_place =
          piece.data() >= input.data() && piece.data() + piece.size() <= input.data() + input.size();
      EXPECT_TRUE(in_place || piece == r) << testing::PrintToString(row.input);
      pieces += piece;
    });
    EXPECT_EQ(pieces, row.expected) << testing::PrintToString(row.input);
  }
}

TEST(DebugText, QuotesStringsWithEscapes) {
  EXPECT_EQ(check_harness::debug_text(std::string("say \"hi\" \\ now")), R"("say \"hi\" \\ now")");
  EXPECT_EQ(check_harness::debug_text(std::string("tab\tline\nnul", 12)), R"("tab\tline\nnul")");
  EXPECT_EQ(check_harness::debug_text(std::string("\x1b\x7f\xC3\xA9\xFF")), R"("\u{1b}\u{7f}é\xff")");
  EXPECT_EQ(check_harness::debug_text(std::string("\0", 1)), R"("\0")");
}

TEST(DebugText, OperatingSystemErrors) {
  EXPECT_EQ(check_harness::debug_text(std::make_error_code(std::errc::no_such_file_or_directory)),
            R"(OsError { code: 2, message: "No such file or directory" })");
}

}  // namespace
