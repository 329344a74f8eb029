// The single header of the framework's version 2: everything a suite uses,
// and main() where the suite defines CATCH_CONFIG_MAIN.
#pragma once

#include "catch2/catch_all.hpp"

// Version 2 suites write Approx without its namespace.
using Catch::Approx;
namespace Catch::Detail {
using Catch::Approx;
}
