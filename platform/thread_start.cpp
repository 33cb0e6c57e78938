// Starting and joining threads, the same on every system: the record is
// taken with malloc (no exceptions, and the platform layer needs no
// allocator of its own) before the system's thread starts, and released
// after it has ended.
#include "platform/thread_start.h"

#include <cstdlib>

uintptr_t os_thread_start(OsThreadFn fn, void* arg) {
  ThreadRecord* record = static_cast<ThreadRecord*>(malloc(sizeof(ThreadRecord)));
  if (record == nullptr) return 0;
  record->system = 0;
  record->fn = fn;
  record->arg = arg;
  if (thread_system_start(record) != 0) {
    free(record);
    return 0;
  }
  return reinterpret_cast<uintptr_t>(record);
}

void os_thread_join(uintptr_t thread) {
  if (thread == 0) return;
  ThreadRecord* record = reinterpret_cast<ThreadRecord*>(thread);
  thread_system_join(record);
  free(record);
}
