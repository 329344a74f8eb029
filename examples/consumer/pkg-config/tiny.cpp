// Built without CMake, from the pkg-config file alone:
//   g++ -std=c++23 tiny.cpp $(pkg-config --cflags --libs --static vorn_elf)
#include <cstdint>
#include <cstdio>
#include <vector>

#include <check_harness/check_harness.hpp>
#include <vorn_elf/vorn_elf.hpp>

int main() {
  std::vector<std::uint8_t> image = {0x00, 0xF0, 0xF0, 0xFF};
  if (auto patched = vorn_elf::apply_relocation(image, 0, 9, 0x50000, 0x4C000); !patched) {
    std::printf("%s\n", patched.error().debug().c_str());
    return 1;
  }
  vorn_elf::Sha256 digest;
  digest.update("vorn");
  const auto fingerprint = digest.finalize();
  // The harness is linked too: its debug texts are what check messages show.
  std::printf("patched %s, digest starts %u\n", check_harness::debug_text(image).c_str(),
              static_cast<unsigned>(fingerprint[0]));
  return 0;
}
