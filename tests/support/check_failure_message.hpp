// Runs a check in-process and catches its failure, for tests of check texts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "check_harness/check_harness.hpp"

// The message of the failed check, or nothing when the check held.
inline std::optional<std::string> failure_of(const std::function<void()>& check) {
  try {
    check();
  } catch (const check_harness::CheckFailure& failure) {
    return failure.message;
  }
  return std::nullopt;
}
