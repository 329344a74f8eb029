// Catch::Session, for a main of the suite's own.
#pragma once

#include "catch2/compat/session.hpp"
