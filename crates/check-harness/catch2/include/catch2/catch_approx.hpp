// Catch::Approx.
#pragma once

#include "catch2/compat/approx.hpp"
