// Process entry of the self-check executable.
#include "check_harness/check_harness.hpp"
#include "check_registry.hpp"

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &vorn_elf::main);
}
