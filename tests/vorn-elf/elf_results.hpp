// GoogleTest predicates for library results.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "vorn_elf/vorn_elf.hpp"

namespace test_support {

// Passes when `result` failed with a Link error carrying exactly `message`.
template <class T>
::testing::AssertionResult fails_with(const vorn_elf::Result<T>& result, std::string_view message) {
  if (result)
    return ::testing::AssertionFailure() << "succeeded, expected Link(\"" << message << "\")";
  if (result.error().kind() != vorn_elf::ElfError::Kind::Link || result.error().message() != message) {
    return ::testing::AssertionFailure()
           << "failed with " << result.error().debug() << ", expected Link(\"" << message << "\")";
  }
  return ::testing::AssertionSuccess();
}

// Passes when `result` succeeded; otherwise shows the error's debug text.
template <class T>
::testing::AssertionResult succeeded(const vorn_elf::Result<T>& result) {
  if (result)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed with " << result.error().debug();
}

}  // namespace test_support
