// The single header of the framework's version 2, where suites keep it
// beside their tests (#include "catch.hpp"): the same as catch2/catch.hpp.
#pragma once

#include "catch2/catch.hpp"
