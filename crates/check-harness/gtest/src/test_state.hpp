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
  const TestRegistration* test = nullptr;
  // Set while a suite's SetUpTestSuite or TearDownTestSuite runs.
  bool in_suite_hook = false;
};

TestState& test_state();

}  // namespace testing::internal
