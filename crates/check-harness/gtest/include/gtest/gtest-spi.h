// Checks of checks: a statement is expected to fail exactly once, fatally or
// not, with a message that contains a text. The expected failure fails
// nothing else; any other outcome is a non-fatal failure of the test.
//
// The fatal forms run the statement in a function of its own (an ASSERT_ in
// it returns from there), so it may not use the test's local variables or
// `this`. The _ON_ALL_THREADS forms also count the failures of the threads
// the test starts; the others count the calling thread's alone.
#pragma once

#include "gtest/gtest.h"

#define VORN_GTEST_EXPECT_FAILURE_(statement, capture, fatal, all_threads, substring) \
  VORN_GTEST_CHECK_(                                                                  \
      ::testing::internal::check_failure([capture] { statement; }, fatal, all_threads, substring), false)

#define EXPECT_FATAL_FAILURE(statement, substring) \
  VORN_GTEST_EXPECT_FAILURE_(statement, , true, false, substring)
#define EXPECT_FATAL_FAILURE_ON_ALL_THREADS(statement, substring) \
  VORN_GTEST_EXPECT_FAILURE_(statement, , true, true, substring)
#define EXPECT_NONFATAL_FAILURE(statement, substring) \
  VORN_GTEST_EXPECT_FAILURE_(statement, &, false, false, substring)
#define EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(statement, substring) \
  VORN_GTEST_EXPECT_FAILURE_(statement, &, false, true, substring)
