// GENERATE and the plain generators.
#pragma once

#include "catch2/compat/generators.hpp"
