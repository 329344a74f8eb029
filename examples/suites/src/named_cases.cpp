// Display names and tags: the name is shown, filtered and sorted as written;
// `example-suites @relocation` selects by tag.
#include <cstdint>
#include <vector>

#include <check_harness/registration.hpp>
#include <vorn_elf/vorn_elf.hpp>

VORN_CHECK_CASE_WITH(relocation, type_0_leaves_the_image, .display_name = "type 0 (none) changes nothing",
                     .tags = "relocation fast") {
  std::vector<std::uint8_t> image = {1, 2, 3, 4};
  VORN_CHECK_OK(vorn_elf::apply_relocation(image, 0, 0, 0x1234, 0));
  VORN_CHECK_EQ(image, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

VORN_CHECK_CASE_WITH(relocation, unknown_type_is_refused,
                     .display_name = "type 10 is refused, image untouched", .tags = "relocation errors") {
  std::vector<std::uint8_t> image = {1, 2, 3, 4};
  VORN_CHECK(!vorn_elf::apply_relocation(image, 0, 10, 0, 0).has_value());
  VORN_CHECK_EQ(image, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}
