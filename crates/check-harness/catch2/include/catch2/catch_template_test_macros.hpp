// TEMPLATE_TEST_CASE and its kin.
#pragma once

#include "catch2/compat/registry.hpp"
