// The ready main of check_harness_main: a test program that links it is its
// self-registered cases and nothing else.
#include "check_harness/check_harness.hpp"
#include "check_harness/registration.hpp"

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
}
