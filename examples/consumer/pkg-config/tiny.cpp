// Built without CMake, from the pkg-config file alone:
//   g++ -std=c++23 tiny.cpp $(pkg-config --cflags --libs vorn_elf check_harness)
// It links both libraries: a relocation checked by one self-registering case.
#include <cstdint>
#include <vector>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>
#include <vorn_elf/vorn_elf.hpp>

VORN_CHECK_CASE(tiny, patches_a_split_field) {
  std::vector<std::uint8_t> image = {0x00, 0xF0, 0xF0, 0xFF};
  VORN_CHECK_OK(vorn_elf::apply_relocation(image, 0, 9, 0x50000, 0x4C000));
  VORN_CHECK_EQ(image, (std::vector<std::uint8_t>{0x00, 0xF0, 0xF1, 0xFF}));
}

int main(int argc, char** argv) {
  return check_harness::start_runtime(argc, argv, &check_harness::run_registered_cases);
}
