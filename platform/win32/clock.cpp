// File facts and the clock on Windows: GetFileAttributesExA,
// GetSystemTimeAsFileTime, and the local calendar through
// FileTimeToLocalFileTime and FileTimeToSystemTime.
#include <windows.h>

#include "platform/os.h"

namespace {

// FILETIME counts 100 ns steps from 1601-01-01 UTC; the interface counts
// seconds from 1970-01-01 UTC.
constexpr int64_t kStepsPerSecond = 10000000;
constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970

int64_t seconds_of(const FILETIME& ft) {
  const uint64_t steps = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(steps / kStepsPerSecond) - kEpochDifference;
}

FILETIME filetime_of(int64_t seconds) {
  const uint64_t steps = static_cast<uint64_t>(seconds + kEpochDifference) * kStepsPerSecond;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(steps & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  return ft;
}

}  // namespace

int os_file_facts(const char* name, OsFileFacts* facts) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return 1;
  facts->size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
  facts->modified = seconds_of(data.ftLastWriteTime);
  return 0;
}

int64_t os_time_now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return seconds_of(ft);
}

OsCalendarTime os_local_time(int64_t seconds) {
  const FILETIME utc = filetime_of(seconds < -kEpochDifference ? -kEpochDifference : seconds);
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) {
    return OsCalendarTime{1970, 1, 1, 0, 0, 0};
  }
  return OsCalendarTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}
