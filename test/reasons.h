// The system's own reason for a failure, found by provoking the same failure
// in the test process, for tests that compare messages which carry it: the
// words differ between systems ("No such file or directory", "File not
// found"), the failure does not.
#pragma once

#include <string>

#include "platform/os.h"

namespace test_reasons {

// Why the file cannot be opened for reading (the empty text when it can).
inline std::string open_failure(const std::string& path) {
  Handle h = kInvalidHandle;
  if (os_open(path.c_str(), 0, &h) == 0) {
    os_close(h);
    return "";
  }
  return os_last_error_text();
}

// Why the file cannot be created; only for a create that is sure to fail
// (one that works would leave the file behind, emptied).
inline std::string create_failure(const std::string& path) {
  Handle h = kInvalidHandle;
  if (os_create(path.c_str(), &h) == 0) {
    os_close(h);
    return "";
  }
  return os_last_error_text();
}

}  // namespace test_reasons
