// The JSON record stream read back with a real JSON parser. Kept apart from
// the rest of the support code so that only the tests of the reports depend
// on the parser.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

// One parsed record per line of `text`. A line that does not parse is a test
// failure naming the line, and is left out; text that does not end with a
// line end is a test failure too.
std::vector<nlohmann::json> parse_records(const std::string& text);

}  // namespace test_support
