// The directive scan over content that arrives in pieces: every way of
// cutting a content must find the names that the whole-content scan finds.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "awkward_contents.hpp"
#include "fingerprint/directive_names.hpp"
#include "fingerprint/include_scan.hpp"
#include "fingerprint/include_stream.hpp"

namespace {

using vorn_elf::include_scan::DirectiveNames;
using vorn_elf::include_scan::DirectiveStream;
using vorn_elf::include_scan::kLongestUsableName;

std::vector<std::string> drain(DirectiveNames& names) {
  std::vector<std::string> out;
  while (auto name = names.next())
    out.emplace_back(*name);
  return out;
}

// The whole content at once, less the names no path can hold.
std::vector<std::string> whole_content_names(std::string_view content) {
  std::vector<std::string> names;
  std::size_t position = 0;
  while (auto name = vorn_elf::include_scan::next_include(content, position)) {
    if (name->size() <= kLongestUsableName)
      names.push_back(std::move(*name));
  }
  return names;
}

// The content cut at each of `cuts` (ascending offsets).
std::vector<std::string> piecewise_names(std::string_view content, const std::vector<std::size_t>& cuts) {
  DirectiveNames names;
  DirectiveStream stream;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    stream.scan(content.substr(from, cut - from), names);
    from = cut;
  }
  stream.scan(content.substr(from), names);
  stream.finish(names);
  return drain(names);
}

std::vector<std::string> names_in_pieces_of(std::string_view content, std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t cut = size; cut < content.size(); cut += size)
    cuts.push_back(cut);
  return piecewise_names(content, cuts);
}

// Contents whose directives, CR LF pairs, multi-byte white space and invalid
// sequences fall across cuts when cut into pieces of every small size.
TEST(IncludeStream, EveryPieceSizeFindsTheWholeContentsNames) {
  const std::string contents[] = {
      "#include \"a.inc\"\r\n#include \"b.inc\"\r\n",
      "mov r1, #4\n  # include\"second.inc\" tail\n/* #include \"c\" */\n#include <angle.h>\n#include "
      "\"last\"",
      "\xC2\xA0#\xE2\x80\x83include\xE3\x80\x80\"wide\"\n\xC2\x85\xE1\x9A\x80#include\xE2\x80\xAF\"a\"\n",
      "\xE2\x80#include \"cut short\"\n\xE3\x80\x80\xE2#include \"x\"\n#include \"bad\xFF\xC3.inc\"\r\n",
      "#includ\n#include\n#include \"\n#include \"unterminated\n#include \"\"\n",
      "#\n#\n#",
      "",
      "\r\n\r\n",
      "#include \"no line feed at the end\"",
  };
  for (const std::string& content : contents) {
    const std::vector<std::string> expected = whole_content_names(content);
    for (std::size_t size = 1; size <= content.size() + 1; ++size)
      EXPECT_EQ(names_in_pieces_of(content, size), expected)
          << ::testing::PrintToString(content) << " in pieces of " << size;
  }
}

// Lines far longer than a piece: leading white space, a long name, and a long
// tail after the closing quote, each with directives before and after.
TEST(IncludeStream, LinesLongerThanAPieceAreSettledWithoutBeingHeld) {
  const std::string long_name(3000, 'n');
  const std::string content = std::string(5000, ' ') + "#include \"" + long_name + "\"" +
                              std::string(7000, 'z') + "\n#include \"after\"\n" + std::string(9000, '\t') +
                              "x #include \"no\"\n";
  const std::vector<std::string> expected = {long_name, "after"};
  ASSERT_EQ(whole_content_names(content), expected);
  for (std::size_t size : {1u, 7u, 64u, 4096u})
    EXPECT_EQ(names_in_pieces_of(content, size), expected) << "pieces of " << size;
}

// A name that no path can hold is dropped however it is cut, and one just
// short of that is kept.
TEST(IncludeStream, NamesTooLongForAnyPathAreDropped) {
  const std::string usable(kLongestUsableName, 'u');
  const std::string content =
      "#include \"" + std::string(kLongestUsableName + 1, 'd') + "\"\n#include \"" + usable + "\"\n";
  for (std::size_t size : {1u, 100u, 5000u, 20000u})
    EXPECT_EQ(names_in_pieces_of(content, size), std::vector<std::string>{usable}) << "pieces of " << size;
}

// Random contents from awkward fragments, cut at random places.
TEST(IncludeStream, RandomCutsAgreeWithTheWholeContent) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 5000; ++round) {
    const std::string content = awkward_contents::random_content(random, 80);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; !content.empty();) {
      at += 1 + random() % 24;
      if (at >= content.size())
        break;
      cuts.push_back(at);
    }
    ASSERT_EQ(piecewise_names(content, cuts), whole_content_names(content))
        << ::testing::PrintToString(content);
  }
}

TEST(DirectiveNames, KeepsNamesOfEveryLengthInOrder) {
  DirectiveNames names;
  const std::vector<std::string> pushed = {"",
                                           "a.inc",
                                           std::string(127, 'x'),
                                           std::string(128, 'y'),
                                           std::string(20000, 'z'),
                                           std::string("nul\0inside", 10)};
  for (const std::string& name : pushed)
    names.push(name);
  EXPECT_EQ(names.size(), pushed.size());
  EXPECT_EQ(drain(names), pushed);
}

}  // namespace
