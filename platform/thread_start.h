// The part of os_thread_start and os_thread_join that is the same on every
// system: the record of a started thread, whose address is the id that
// os_thread_start gives and which os_thread_join releases. Each back end
// (posix/threads.cpp, win32/threads.cpp) starts the system's thread and
// waits for it. Inside the platform layer only.
#pragma once

#include <cstdint>

#include "platform/os.h"

struct ThreadRecord {
  uintptr_t system;  // the system's handle of the thread
  OsThreadFn fn;
  void* arg;
};

// Back end: starts a thread of the system that runs thread_record_run(record)
// and then ends, and keeps its handle in record->system. 0 started, 1 not.
int thread_system_start(ThreadRecord* record);
// Back end: waits for the thread to end and releases the system's handle.
void thread_system_join(ThreadRecord* record);

// The work of a started thread.
inline void thread_record_run(const ThreadRecord* record) { record->fn(record->arg); }
