// BENCHMARK inside a case.
#pragma once

#include "catch2/compat/benchmark.hpp"
