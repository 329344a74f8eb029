// Numbers in the machine-readable reports, which consumers parse back: times
// must survive the round trip exactly and stay readable by parsers that do not
// accept exponents.
#pragma once

#include <chrono>
#include <string>

namespace check_harness {

// The shortest plain decimal that reads back as `value`: no exponent, "0" for
// zero, e.g. 0.0123, 0.00001, 1000000000000000000000.
std::string shortest_decimal(double value);

// A duration as seconds, whole seconds and the sub-second rest converted
// separately so that long runs keep their nanoseconds.
double seconds_of(std::chrono::nanoseconds duration);

}  // namespace check_harness
