// The listings: --list-tests, --list-test-names-only, --list-tags and
// --list-reporters, in the shapes that tools written for the framework read
// (CMake's catch_discover_tests reads the names, one a line).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "test_case.hpp"

namespace Catch::Detail {

std::string list_tests(const std::vector<const TestCase*>& cases, bool filtered);
std::string list_test_names(const std::vector<const TestCase*>& cases);
// Also gives the number of tags listed.
std::string list_tags(const std::vector<const TestCase*>& cases, bool filtered, std::size_t& count);
std::string list_reporters();

}  // namespace Catch::Detail
