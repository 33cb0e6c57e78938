// The built program, for the tests that start it as a process of its own
// (LISTSYNC_BINARY, set by the build). Such a test fails, never skips, when
// the program is missing:  ASSERT_TRUE(test_program::built());
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace test_program {

inline testing::AssertionResult built() {
  if (std::filesystem::exists(LISTSYNC_BINARY)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the program " LISTSYNC_BINARY " is not built: build the target listsync first";
}

}  // namespace test_program
