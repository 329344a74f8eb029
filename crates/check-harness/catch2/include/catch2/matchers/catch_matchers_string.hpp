// The common matchers.
#pragma once

#include "catch2/compat/assertions.hpp"
#include "catch2/compat/matchers_all.hpp"
