// What the front end knows about the test the calling thread runs.
#pragma once

#include <string>

#include "gtest/gtest.h"

namespace testing::internal {

struct TestState {
  bool fatal_failure = false;
  bool nonfatal_failure = false;
  bool skipped = false;
  std::string skip_message;
  const TestInfo* info = nullptr;
};

TestState& test_state();

}  // namespace testing::internal
