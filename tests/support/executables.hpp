// The executables that black-box tests run, as the build names them, and the
// cases the self-check executable holds.
#pragma once

#include <string>
#include <vector>

namespace test_support {

inline const std::string kElfCheck = VORN_ELF_CHECK_PATH;

#ifdef HARNESS_FIXTURE_PATH
inline const std::string kFixture = HARNESS_FIXTURE_PATH;
#else
inline const std::string kFixture;  // not built: the tests that need it skip
#endif

#ifdef CAPTURE_FIXTURE_PATH
inline const std::string kCaptureFixture = CAPTURE_FIXTURE_PATH;
#else
inline const std::string kCaptureFixture;
#endif

#ifdef CRASH_FIXTURE_PATH
inline const std::string kCrashFixture = CRASH_FIXTURE_PATH;
#else
inline const std::string kCrashFixture;
#endif

#ifdef SUITE_FIXTURE_PATH
inline const std::string kSuiteFixture = SUITE_FIXTURE_PATH;
#else
inline const std::string kSuiteFixture;
#endif

// vorn-elf-check's registry, in its (ascending name) order.
inline const std::vector<std::string> kSelfCheckCases = {
    "tests::applies_ostrel_fields",
    "tests::instruction_fields_preserve_opcodes_and_reject_invalid_relocations",
    "tests::local_include_changes_invalidate_kernel_sources",
    "tests::run_relocation_is_image_relative",
    "tests::section_alignment_uses_absolute_image_address",
};

}  // namespace test_support
