// The generators beyond plain values.
#pragma once

#include "catch2/compat/generator_adapters.hpp"
