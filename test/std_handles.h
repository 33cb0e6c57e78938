// The standard handles, set up once before the tests of the binary run, for
// the tests whose reports print on the error channel: including this header
// is all it takes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os.h"
#include "runtime/print.h"

namespace test_std_handles {

class StdHandles : public testing::Environment {
 public:
  void SetUp() override { std_handles_init(); }
};
// One registration for the whole binary, whichever files include this.
inline testing::Environment* const registered = testing::AddGlobalTestEnvironment(new StdHandles);

// In a death test's child whose report goes to both channels: the index
// report goes to the error channel as well only when the output is of
// another kind (out_err_differ), so the child says it is, whatever the test
// binary's own output is. The error channel's copy is what the death test
// reads; the output channel's goes to a file of the test's own in the
// temporary folder, so that nothing of it reaches what the test binary
// shows (where it read as a failure). The file's name goes at once where
// the system lets an open file lose it (POSIX).
inline void report_on_both_channels() {
  out_err_differ = true;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "listsync_output_channel_";
  if (test != nullptr) name += std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  Handle out = kNoHandle;
  if (os_create(path.c_str(), &out) == 0) {
    std_out = out;
    os_delete(path.c_str());
  }
}

}  // namespace test_std_handles
