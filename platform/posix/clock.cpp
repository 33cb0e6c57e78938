// File facts and the clock on POSIX: stat, time and localtime_r.
#include <sys/stat.h>
#include <time.h>

#include "platform/os.h"

int os_file_facts(const char* name, OsFileFacts* facts) {
  struct stat st;
  if (stat(name, &st) != 0) return 1;
  facts->size = static_cast<int64_t>(st.st_size);
  facts->modified = static_cast<int64_t>(st.st_mtime);
  return 0;
}

int64_t os_time_now() { return static_cast<int64_t>(time(nullptr)); }

OsCalendarTime os_local_time(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  // A time the system cannot break down (far outside its range) reads as
  // the start of the epoch rather than as garbage.
  if (localtime_r(&t, &parts) == nullptr) return OsCalendarTime{1970, 1, 1, 0, 0, 0};
  return OsCalendarTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                        parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}
