// The registry records where each case's name stands in its source file. The
// lines come from __LINE__ constants beside the cases; this test reads the file
// itself, so a constant that parts from its declaration is caught.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "check_registry.hpp"

namespace {

// Line endings are dropped, so element n - 1 holds line n. A file that cannot be opened gives no
// lines, and the size test in the caller then stops on any start line above zero.
std::vector<std::string> source_lines(const std::string& relative_path) {
  std::ifstream file(std::string(VORN_SOURCE_DIR) + "/" + relative_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  return lines;
}

TEST(CheckRegistry, PositionsPointAtEachCaseName) {
  for (const check_harness::CheckCase* entry : vorn_elf::check_registry) {
    SCOPED_TRACE(entry->name);
    std::vector<std::string> lines = source_lines(entry->source_path);
    ASSERT_GE(lines.size(), entry->start_line);
    ASSERT_EQ(entry->start_line, entry->end_line);
    // Lines and columns count from 1, and end_col is one past the name's last character. In "void
    // foo(" the name has start_col 6 and end_col 9: substr(5, 3) is "foo" and line[8] is the
    // parenthesis.
    const std::string& line = lines[entry->start_line - 1];
    std::string_view bare = std::string_view(entry->name).substr(std::string_view("tests::").size());
    ASSERT_GT(entry->start_col, 0u);
    // Equality is allowed because indexing a const string at its size yields a null character, so
    // a name that ends its line fails the parenthesis check without reading past the text.
    ASSERT_LE(entry->end_col - 1, line.size());
    EXPECT_EQ(line.substr(entry->start_col - 1, entry->end_col - entry->start_col), bare);
    EXPECT_EQ(line.substr(0, entry->start_col - 1), "void ");
    EXPECT_EQ(line[entry->end_col - 1], '(');
  }
}

TEST(CheckRegistry, FiveUnitCasesInAscendingNameOrder) {
  ASSERT_EQ(std::size(vorn_elf::check_registry), 5u);
  // Starting from an empty view, the strict comparison refuses an empty first name as well as
  // duplicates.
  std::string_view previous;
  for (const check_harness::CheckCase* entry : vorn_elf::check_registry) {
    EXPECT_LT(previous, std::string_view(entry->name));
    previous = entry->name;
    EXPECT_TRUE(std::string_view(entry->name).starts_with("tests::"));
    EXPECT_FALSE(entry->ignore);
    EXPECT_EQ(entry->ignore_message, nullptr);
    EXPECT_STREQ(entry->source_path, "crates/vorn-elf/src/lib.cpp");
    EXPECT_EQ(entry->expected_abort.mode, check_harness::ExpectedAbort::Mode::None);
    EXPECT_FALSE(entry->compile_fail);
    EXPECT_FALSE(entry->no_run);
    EXPECT_EQ(entry->kind, check_harness::CaseKind::Unit);
    EXPECT_NE(entry->runner, nullptr);
  }
}

}  // namespace
