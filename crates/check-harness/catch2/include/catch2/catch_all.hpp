// Everything a suite uses.
#pragma once

#include "catch2/compat/approx.hpp"
#include "catch2/compat/benchmark.hpp"
#include "catch2/compat/generator_adapters.hpp"
#include "catch2/compat/matchers_all.hpp"
#include "catch2/compat/registry.hpp"
#include "catch2/compat/sections.hpp"
#include "catch2/compat/session.hpp"
