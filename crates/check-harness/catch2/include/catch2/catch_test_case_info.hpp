// What a test case is.
#pragma once

#include "catch2/compat/registry.hpp"
