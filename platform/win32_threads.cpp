// Threads (CreateThread) and memory pages (VirtualAlloc / VirtualFree,
// GetSystemInfo) on Windows. Interrupts reach a console process through its
// console control handler, not a thread's signal mask, so a thread needs no
// set-up of its own; faults on any thread reach the one unhandled-exception
// filter.
#include <windows.h>

#include <cstdlib>

#include "platform/os.h"

namespace {

struct ThreadRecord {
  HANDLE thread;
  OsThreadFn fn;
  void* arg;
};

DWORD WINAPI thread_main(LPVOID p) {
  ThreadRecord* rec = static_cast<ThreadRecord*>(p);
  rec->fn(rec->arg);
  return 0;
}

}  // namespace

uintptr_t os_thread_start(OsThreadFn fn, void* arg) {
  ThreadRecord* rec = static_cast<ThreadRecord*>(malloc(sizeof(ThreadRecord)));
  if (rec == nullptr) return 0;
  rec->fn = fn;
  rec->arg = arg;
  // Started suspended, so that the record holds the handle before the
  // thread can run (and perhaps end).
  rec->thread = CreateThread(nullptr, 0, thread_main, rec, CREATE_SUSPENDED, nullptr);
  if (rec->thread == nullptr) {
    free(rec);
    return 0;
  }
  ResumeThread(rec->thread);
  return reinterpret_cast<uintptr_t>(rec);
}

void os_thread_join(uintptr_t thread) {
  if (thread == 0) return;
  ThreadRecord* rec = reinterpret_cast<ThreadRecord*>(thread);
  WaitForSingleObject(rec->thread, INFINITE);
  CloseHandle(rec->thread);
  free(rec);
}

size_t os_page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

// Committed pages are zero-filled by the system.
void* os_pages_alloc(size_t n) {
  if (n == 0) return nullptr;
  return VirtualAlloc(nullptr, n, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// VirtualFree releases a whole reservation at once (size 0); n must still
// be covered by it: a block that does not start a committed reservation of
// at least n bytes is refused.
int os_pages_free(void* block, size_t n) {
  if (block == nullptr || n == 0) return 1;
  MEMORY_BASIC_INFORMATION mbi;
  if (VirtualQuery(block, &mbi, sizeof mbi) != sizeof mbi) return 1;
  if (mbi.AllocationBase != block || mbi.State != MEM_COMMIT || mbi.RegionSize < n) return 1;
  return VirtualFree(block, 0, MEM_RELEASE) ? 0 : 1;
}
