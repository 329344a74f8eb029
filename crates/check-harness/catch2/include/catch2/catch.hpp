// The single header of the framework's version 2: everything a suite uses,
// and main() where the suite defines CATCH_CONFIG_MAIN.
#pragma once

#include "catch2/catch_all.hpp"

// Version 2 suites write Approx without its namespace, and the matchers as
// members of Catch itself (Catch::Equals).
using Catch::Approx;
namespace Catch {
namespace Detail {
using Catch::Approx;
}
using namespace Matchers;
}  // namespace Catch
