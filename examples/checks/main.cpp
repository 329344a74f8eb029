/*
 * Hands the command line and the registered cases to the harness.
 */
#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
}
