// Catch::StringMaker, how values show in a failure.
#pragma once

#include "catch2/compat/stringify.hpp"
