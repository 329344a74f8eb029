// A fixture: a fresh image for every case, built before the body on the
// case's own thread, its members in the body's scope, and checked again as it
// is torn down.
#include <cstdint>
#include <vector>

#include <check_harness/fixture.hpp>
#include <vorn_elf/vorn_elf.hpp>

namespace {

class ScratchImage {
 protected:
  ScratchImage() : image(16, 0xA5) {}
  // A check in a destructor needs noexcept(false) to fail the case rather
  // than end the process. The image must keep its size whatever a case does.
  ~ScratchImage() noexcept(false) { VORN_CHECK_EQ(image.size(), std::size_t{16}); }

  std::vector<std::uint8_t> image;
};

VORN_FIXTURE_CASE(ScratchImage, image, word_write_reads_back) {
  const std::uint8_t word[] = {0x78, 0x56, 0x34, 0x12};
  VORN_CHECK_OK(vorn_elf::write(image, 4, word));
  VORN_CHECK_EQ(VORN_CHECK_OK(vorn_elf::read_u32(image, 4)), 0x12345678u);
}

VORN_FIXTURE_CASE(ScratchImage, image, write_past_the_end_changes_nothing) {
  const std::uint8_t word[] = {1, 2, 3, 4};
  VORN_CHECK(!vorn_elf::write(image, 14, word).has_value());
  VORN_CHECK_EQ(image, std::vector<std::uint8_t>(16, 0xA5));
}

}  // namespace
