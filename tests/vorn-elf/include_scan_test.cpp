// Recognising quoted include directives line by line, the white space set,
// lossy UTF-8 decoding, and the whole-file scan that finds candidate lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "awkward_contents.hpp"
#include "fingerprint/include_scan.hpp"

namespace {

using vorn_elf::include_scan::decode_utf8_lossy;
using vorn_elf::include_scan::directive_name;
using vorn_elf::include_scan::is_white_space;
using vorn_elf::include_scan::next_include;

// Checks the include scanner from its parts up to whole files. Tables cover the white space test,
// the lossy decoder and `directive_name`, which takes a single line and gives a decoded name or
// nothing. `next_include` is then called repeatedly over whole contents, with a position that
// carries the progress from call to call. Its results are compared with fixed lists and, on random
// contents, with a simple line splitter built on `directive_name`.
const std::string kReplacement = "\xEF\xBF\xBD";

// An absent name means the line is no directive. That differs from an empty name, which `#include
// ""` does yield.
struct LineCase {
  std::string line;
  std::optional<std::string> name;
};

// GoogleTest finds this overload through the argument's namespace and uses it to label parameters.
// Printing the line as a string escapes control and invalid bytes, which keeps failure messages
// readable.
void PrintTo(const LineCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class DirectiveName : public ::testing::TestWithParam<LineCase> {};

TEST_P(DirectiveName, FindsTheQuotedNameOrNothing) {
  EXPECT_EQ(directive_name(GetParam().line), GetParam().name);
}

// The name runs from the first quote to the next one and whatever follows is ignored, so both
// `junk` and a second quoted text after it are harmless. A carriage return inside the quotes
// belongs to the name.
INSTANTIATE_TEST_SUITE_P(
    Directives, DirectiveName,
    ::testing::Values(LineCase{"#include \"a.inc\"", "a.inc"}, LineCase{"#include\"a.inc\"", "a.inc"},
                      LineCase{"#   include \t \"a.inc\"", "a.inc"},
                      LineCase{"  \t#include \"a.inc\"", "a.inc"},
                      LineCase{"#include \"a.inc\" // trailing \"text\"", "a.inc"},
                      LineCase{"#include \"a.inc\"\r", "a.inc"}, LineCase{"#include \"a.inc\"junk", "a.inc"},
                      LineCase{"#include \"dir/with space.inc\"", "dir/with space.inc"},
                      LineCase{"#include \"/abs/a.inc\"", "/abs/a.inc"}, LineCase{"#include \"\"", ""},
                      LineCase{"#include \"a\rb\"", "a\rb"}, LineCase{"\v\f#include \"a\"", "a"},
                      LineCase{"#include \"\xC3\xA9.inc\"", "\xC3\xA9.inc"},
                      // Unicode white space around the parts, in UTF-8.
                      LineCase{"\xC2\xA0#\xE2\x80\x83include\xE3\x80\x80\"a\"", "a"},
                      LineCase{"\xC2\x85\xE1\x9A\x80#include\xE2\x80\xAF\"a\"", "a"}));

// The keyword is case-sensitive, only white space may stand before the `#` or between the parts,
// and the closing quote is required. `#includes` fails because an `s` comes where white space or a
// quote must be.
INSTANTIATE_TEST_SUITE_P(
    NotDirectives, DirectiveName,
    ::testing::Values(
        LineCase{"", std::nullopt}, LineCase{"#include <a.inc>", std::nullopt},
        LineCase{"#Include \"a.inc\"", std::nullopt}, LineCase{"#INCLUDE \"a.inc\"", std::nullopt},
        LineCase{"#includes \"a.inc\"", std::nullopt}, LineCase{"#include_next \"a.inc\"", std::nullopt},
        LineCase{"#include \"a.inc", std::nullopt}, LineCase{"#include a.inc", std::nullopt},
        LineCase{"x#include \"a.inc\"", std::nullopt}, LineCase{"// #include \"a.inc\"", std::nullopt},
        LineCase{"# define include \"a.inc\"", std::nullopt}, LineCase{"#", std::nullopt},
        LineCase{"#include", std::nullopt}, LineCase{"#include \"", std::nullopt},
        LineCase{"include \"a.inc\"", std::nullopt}, LineCase{"##include \"a.inc\"", std::nullopt},
        // Separators that are not White_Space, and a raw 0x85 or
        // 0xA0 byte, which decodes to U+FFFD, not to white space.
        LineCase{"\x1C#include \"a\"", std::nullopt}, LineCase{"#\x1Finclude \"a\"", std::nullopt},
        LineCase{"\xE2\x80\x8B#include \"a\"", std::nullopt},
        LineCase{"\xEF\xBB\xBF#include \"a\"", std::nullopt}, LineCase{"\x85#include \"a\"", std::nullopt},
        LineCase{"#\xA0include \"a\"", std::nullopt}, LineCase{"#\xC2include \"a\"", std::nullopt}));

// The name is cut at its closing quote before a broken sequence can swallow it: E2 82 followed by
// a quote gives one replacement and still ends the name. C0 can never start a sequence, so C0 AF
// gives two.
INSTANTIATE_TEST_SUITE_P(InvalidUtf8InNames, DirectiveName,
                         ::testing::Values(LineCase{"#include \"bad\xFF.inc\"",
                                                    "bad" + kReplacement + ".inc"},
                                           LineCase{"#include \"\xE2\x82\"", kReplacement},
                                           LineCase{"#include \"\xF0\x9F\x98\"x", kReplacement},
                                           LineCase{"#include \"\xC0\xAF\"", kReplacement + kReplacement}));

TEST(WhiteSpace, IsExactlyTheUnicodeWhiteSpaceSet) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                       0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                       0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The range runs past U+3000, the highest member, so each code point below 0x3100 is checked
  // both ways. The loop after it adds samples from beyond the range and names two near misses
  // inside it.
  for (char32_t c = 0; c < 0x3100; ++c) {
    const bool expected = std::find(white.begin(), white.end(), c) != white.end();
    EXPECT_EQ(is_white_space(c), expected) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c :
       {char32_t{0x180E}, char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0xFFFD}, char32_t{0x10FFFF}}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

struct DecodeCase {
  std::string bytes;
  std::string text;
};

class DecodeUtf8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8, ReplacesEachMaximalInvalidSubpartOnce) {
  EXPECT_EQ(decode_utf8_lossy(GetParam().bytes), GetParam().text);
}

// Must stay below `kReplacement` and above the table that uses it: these strings are initialised
// in order of definition, and an earlier copy would read an unconstructed string.
const std::string R = kReplacement;

// A cut-short sequence that was valid so far counts as one replacement, while bytes that could not
// continue their lead count singly. In the worked example F1 80 80, E1 80 and C2 give one each,
// and the later 80 BF gives two. E0 80 80 gives three, because 80 may not follow E0. The literal
// before `"a"` is split because a hex escape would otherwise take in the letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeUtf8,
    ::testing::Values(DecodeCase{"", ""}, DecodeCase{"plain", "plain"},
                      DecodeCase{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                 "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      DecodeCase{"\xEF\xBF\xBD", R},  // a real U+FFFD stays one
                      // The standard's worked example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
                      DecodeCase{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                                 "a" + R + R + R + "b" + R + "c" + R + R + "d"},
                      DecodeCase{"\xC0\x80", R + R},                       // overlong two-byte form
                      DecodeCase{"\xC1\xBF", R + R},                       // overlong two-byte form
                      DecodeCase{"\xE0\x80\x80", R + R + R},               // overlong three-byte form
                      DecodeCase{"\xE0\xA0", R},                           // truncated, valid so far
                      DecodeCase{"\xED\xA0\x80", R + R + R},               // surrogate
                      DecodeCase{"\xED\x9F\xBF", "\xED\x9F\xBF"},          // last code point before them
                      DecodeCase{"\xF0\x80\x80\x80", R + R + R + R},       // overlong four-byte form
                      DecodeCase{"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
                      DecodeCase{"\xF4\x90\x80\x80", R + R + R + R},       // above U+10FFFF
                      DecodeCase{"\xF5\x80", R + R}, DecodeCase{"\xFF\xFE", R + R},
                      DecodeCase{"\xF0\x9F\x98"
                                 "a",
                                 R + "a"},  // truncated four-byte form
                      DecodeCase{"\xE2\x82"
                                 "\xE2\x82\xAC",
                                 R + "\xE2\x82\xAC"},  // cut short by a new lead
                      DecodeCase{std::string("\0", 1), std::string("\0", 1)}));

// Collects names until `next_include` returns nothing. The position starts at 0, is passed by
// reference and must not be reset between calls.
std::vector<std::string> all_includes(std::string_view content) {
  std::vector<std::string> names;
  std::size_t position = 0;
  while (auto name = next_include(content, position))
    names.push_back(*name);
  // Running out of directives must leave the position at the very end, even when the last lines
  // hold none.
  EXPECT_EQ(position, content.size());
  return names;
}

// The plain reading of a file: split at LF, drop a CR before it, test each line.
std::vector<std::string> reference_includes(std::string_view content) {
  std::vector<std::string> names;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // Just one carriage return is dropped, and only before a line feed; a final line without a
    // line feed keeps its own.
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    if (auto name = directive_name(line))
      names.push_back(*name);
    // Without a line feed the rest is consumed at once. Adding 1 to `npos` would give 0, and the
    // loop would never end.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
  }
  return names;
}

TEST(NextInclude, FindsEveryDirectiveInLineOrder) {
  // The first two lines hold a `#` that does not start the line, and the third include sits behind
  // a comment opener, so none of them counts. The fourth keeps one of its two carriage returns
  // after the closing quote, which is ignored, and the last has no line feed.
  const std::string content =
      "; comment with # sign\n"
      "mov r1, #4\n#include \"first.inc\"\r\n"
      "   # include\"second.inc\" tail\n"
      "#define X 1\n"
      "/* #include \"third.inc\" */\n"
      "\t#include \"fourth.inc\"\r\r\n"
      "#include <angle.h>\n"
      "#include \"last.inc\"";
  EXPECT_EQ(all_includes(content),
            (std::vector<std::string>{"first.inc", "second.inc", "fourth.inc", "last.inc"}));
}

TEST(NextInclude, EmptyAndDirectiveFreeContentsGiveNothing) {
  EXPECT_TRUE(all_includes("").empty());
  EXPECT_TRUE(all_includes("\n\n\r\n").empty());
  EXPECT_TRUE(all_includes("no directives here\nnor here").empty());
  // Each lone `#` looks like the start of a directive, so the scan must reject it and move on,
  // including at the very end of the content.
  EXPECT_TRUE(all_includes("#\n#\n#").empty());
}

// The scan passes over text in blocks and skips what cannot start a
// directive; it must agree with the plain line-by-line reading on any content
// built from the awkward pieces, long enough to span several blocks.
TEST(NextInclude, AgreesWithLineByLineReadingOnRandomContents) {
  // The fixed seed makes the engine deliver the same numbers on each run, so a failing round can
  // be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    const std::string content = awkward_contents::random_content(random, 120);
    // Since the reference side relies on `directive_name`, this tests how lines are found and
    // split rather than what counts as a directive. The first mismatch ends the test and prints
    // its content escaped.
    ASSERT_EQ(all_includes(content), reference_includes(content)) << ::testing::PrintToString(content);
  }
}

}  // namespace
