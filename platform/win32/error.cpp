// The system's reason for the last failed os_* call of this thread on
// Windows: the thread's last error, worded by the system's message table;
// a file that another handle holds (which every open and create of the
// program refuses to share) in the words the POSIX back end gives its lock.
#include <windows.h>

#include <cstdio>

#include "platform/os.h"
#include "platform/stored_text.h"

namespace {

thread_local char reason[512];

// The message table ends its texts with a period and a line break; the
// program's messages go on behind the reason, so both are cut.
void cut_line_end(char* text, DWORD n) {
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                   text[n - 1] == '.')) {
    --n;
  }
  text[n] = 0;
}

}  // namespace

const char* os_last_error_text() {
  const DWORD code = GetLastError();
  reason[0] = 0;
  if (code == 0) return reason;
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    return text_unmask(TXT("in use by another process"));
  }
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reason,
                           sizeof reason, nullptr);
  if (n == 0 || n >= sizeof reason) {
    // A code that the table does not word.
    snprintf(reason, sizeof reason, text_unmask(TXT("error %lu")), static_cast<unsigned long>(code));
  } else {
    cut_line_end(reason, n);
  }
  // Asking for the text is no failure of its own.
  SetLastError(code);
  return reason;
}

void os_last_error_clear() { SetLastError(0); }
