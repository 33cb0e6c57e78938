// The launcher's part that is the same on both systems.
#include "test/launch.h"

#include <gtest/gtest.h>

namespace test_launch {

Process::~Process() {
  if (system_ == nullptr) return;
  if (running()) kill();
  wait(60000);
  close_input();
  release();
}

int run(const Start& start, int timeout_ms) {
  Process p;
  if (!p.start(start)) {
    ADD_FAILURE() << p.failure();
    return -1;
  }
  const int code = p.wait(timeout_ms);
  if (code == -1) {
    ADD_FAILURE() << "the program did not end within " << timeout_ms << " ms";
    p.kill();
  }
  return code;
}

}  // namespace test_launch
