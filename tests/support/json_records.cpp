/*
 * Parses the lines from lines_of one at a time, so a bad line fails the test without losing the
 * other records.
 */
#include "json_records.hpp"

#include <gtest/gtest.h>

#include "report_text.hpp"

namespace test_support {

std::vector<nlohmann::json> parse_records(const std::string& text) {
  // Checked on the raw text, because lines_of drops the line ends.
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the stream ends inside a record";
  std::vector<nlohmann::json> records;
  for (const std::string& line : lines_of(text)) {
    try {
      records.push_back(nlohmann::json::parse(line));
    } catch (const nlohmann::json::exception& error) {
      ADD_FAILURE() << error.what() << "\nline: " << line;
    }
  }
  return records;
}

}  // namespace test_support
