// INFO, CAPTURE, WARN and the other messages.
#pragma once

#include "catch2/compat/assertions.hpp"
