// Sections: one case whose set-up, a scratch image, is made afresh for each
// section, so that each section starts from the same bytes and a failing one
// leaves the others to run. The report of a failure names its section,
// "  section: word writes / past the end".
#include <cstdint>
#include <string>
#include <vector>

#include <check_harness/registration.hpp>
#include <vorn_elf/vorn_elf.hpp>

namespace {

VORN_CHECK_CASE(image, writes_and_reads_by_section) {
  std::vector<std::uint8_t> image(16, 0xA5);  // runs again before every section
  const std::uint8_t word[] = {0x78, 0x56, 0x34, 0x12};

  VORN_SECTION("word writes") {
    VORN_SECTION("inside the image") {
      VORN_CHECK_OK(vorn_elf::write(image, 4, word));
      VORN_CHECK_EQ(VORN_CHECK_OK(vorn_elf::read_u32(image, 4)), 0x12345678u);
    }
    VORN_SECTION("past the end") {
      VORN_CHECK(!vorn_elf::write(image, 14, word).has_value());
      VORN_CHECK_EQ(image, std::vector<std::uint8_t>(16, 0xA5));
    }
  }

  // A section per offset: each reads the untouched image.
  for (std::size_t offset = 0; offset <= 12; offset += 4) {
    VORN_SECTION("read at " + std::to_string(offset)) {
      VORN_CHECK_EQ(VORN_CHECK_OK(vorn_elf::read_u32(image, offset)), 0xA5A5A5A5u);
    }
  }
}

}  // namespace
