/*
 * Declares the int-parameterised fixture that separate source files share.
 */
#pragma once

#include <gtest/gtest.h>

#include "shapes.hpp"

class ParityTest : public testing::TestWithParam<int> {};
