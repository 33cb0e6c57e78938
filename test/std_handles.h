// The standard handles, set up once before the tests of the binary run, for
// the tests whose reports print on the error channel: including this header
// is all it takes.
#pragma once

#include <gtest/gtest.h>

#include "runtime/print.h"

namespace test_std_handles {

class StdHandles : public testing::Environment {
 public:
  void SetUp() override { std_handles_init(); }
};
// One registration for the whole binary, whichever files include this.
inline testing::Environment* const registered = testing::AddGlobalTestEnvironment(new StdHandles);

}  // namespace test_std_handles
