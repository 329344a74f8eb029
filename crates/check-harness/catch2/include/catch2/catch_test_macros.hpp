// Test cases, sections and checks.
#pragma once

#include "catch2/compat/registry.hpp"
#include "catch2/compat/sections.hpp"
#include "catch2/compat/session.hpp"
