// Checks of the image routines as a tool chain uses them: a relocation
// patched into an instruction word, a rejected value, and section alignment.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <check_harness/check_harness.hpp>
#include <check_harness/registration.hpp>
#include <vorn_elf/vorn_elf.hpp>

namespace {

constexpr std::uint32_t kImageBase = 0x4C000;

std::uint32_t word_at(const std::vector<std::uint8_t>& image) {
  return VORN_CHECK_OK(vorn_elf::read_u32(image, 0));
}

}  // namespace

// Type 9 spreads (value - image base) / 4 over word bits 0-11 and 16-19 and
// leaves the opcode bits alone.
VORN_CHECK_CASE(image, split_field_is_image_relative) {
  std::vector<std::uint8_t> image = {0x00, 0xF0, 0xF0, 0xFF};  // the word 0xFFF0F000
  VORN_CHECK_OK(vorn_elf::apply_relocation(image, 0, 9, 0x50000, kImageBase));
  VORN_CHECK_EQ(word_at(image), 0xFFF1F000u);
}

// A rejected value leaves the image as it was and names the working value.
VORN_CHECK_CASE(image, misaligned_scaled_value_is_rejected) {
  std::vector<std::uint8_t> image = {0xA5, 0xA5, 0xA5, 0xA5};
  const vorn_elf::Result<void> patched = vorn_elf::apply_relocation(image, 0, 7, 3, kImageBase);
  VORN_CHECK(!patched.has_value());
  VORN_CHECK_EQ(patched.error().debug(),
                std::string_view(R"(Link("unrepresentable relocation type 7 value 0x3"))"));
  VORN_CHECK_EQ(image, (std::vector<std::uint8_t>{0xA5, 0xA5, 0xA5, 0xA5}));
}

// Alignment applies to the absolute address, so the offset inside the image
// (0xE0) is not itself a multiple of the alignment when the base is not.
VORN_CHECK_CASE(image, alignment_uses_absolute_address) {
  VORN_CHECK_EQ(VORN_CHECK_OK(vorn_elf::align_address(0x4C0DC, 16)), 0x4C0E0u);
  VORN_CHECK_EQ(vorn_elf::align(3, 6).error().debug(),
                std::string_view(R"(Link("non-power-of-two section alignment"))"));
}

// A patch at the end of the image must fail; the case passes only when the
// check that insists on success aborts with the bounds message.
VORN_CHECK_CASE_WITH(image, patch_past_the_end_aborts,
                     .expected_abort = {check_harness::ExpectedAbort::Mode::WithMessage,
                                        "relocation outside section"}) {
  std::array<std::uint8_t, 4> image{};
  VORN_CHECK_OK(vorn_elf::apply_relocation(image, 4, 4, 1, kImageBase));
}

// Every representable 18-bit field of type 7, on a word full of opcode bits.
// Too slow for every run; `--include-ignored` runs it.
VORN_CHECK_CASE_WITH(image, every_type_7_field_round_trips, .ignore = true,
                     .ignore_message = "exhaustive; run with --include-ignored") {
  for (std::uint32_t field = 0; field < (1u << 18); ++field) {
    std::vector<std::uint8_t> image = {0xFF, 0xFF, 0xFF, 0xFF};
    VORN_CHECK_OK(vorn_elf::apply_relocation(image, 0, 7, std::uint64_t{field} << 2, 0));
    VORN_CHECK_EQ(word_at(image), 0xFFFC0000u | field);
  }
}
