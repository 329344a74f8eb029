// REQUIRE_THAT, CHECK_THAT and the matcher base.
#pragma once

#include "catch2/compat/assertions.hpp"
#include "catch2/compat/matchers.hpp"
