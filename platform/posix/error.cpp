// The system's reason for the last failed os_* call of this thread, worded
// by the system (strerror_r) at the moment it is asked for.
#include <errno.h>
#include <string.h>

#include "platform/os.h"
#include "platform/posix/error.h"
#include "platform/stored_text.h"

namespace {

// An errno value of the system, or one of these, or 0 for none.
constexpr int kInUse = -1;

thread_local int last_error = 0;
thread_local char reason[256];

// strerror_r comes in two forms: the POSIX one fills the buffer and gives 0,
// the GNU one gives the text (perhaps a constant of its own).
[[maybe_unused]] const char* reason_of(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* reason_of(const char* result, const char*) { return result; }

}  // namespace

void posix_error_keep() { last_error = errno; }

void posix_error_keep(int code) { last_error = code; }

void posix_error_keep_in_use() { last_error = kInUse; }

const char* os_last_error_text() {
  if (last_error == 0) {
    reason[0] = 0;
    return reason;
  }
  if (last_error == kInUse) return text_unmask(TXT("in use by another process"));
  reason[0] = 0;
  const char* text = reason_of(strerror_r(last_error, reason, sizeof reason), reason);
  if (text == nullptr || text[0] == 0) return text_unmask(TXT("unknown error"));
  return text;
}

void os_last_error_clear() { last_error = 0; }
