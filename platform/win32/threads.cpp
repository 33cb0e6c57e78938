// Threads (CreateThread) and memory pages (VirtualAlloc / VirtualFree,
// GetSystemInfo) on Windows. Interrupts reach a console process through its
// console control handler, not a thread's signal mask, so a thread needs no
// set-up of its own; faults on any thread reach the one unhandled-exception
// filter.
#include <windows.h>

#include "platform/os.h"
#include "platform/thread_start.h"

namespace {

DWORD WINAPI thread_main(LPVOID p) {
  thread_record_run(static_cast<const ThreadRecord*>(p));
  return 0;
}

HANDLE thread_handle(const ThreadRecord* record) {
  return reinterpret_cast<HANDLE>(record->system);
}

}  // namespace

int thread_system_start(ThreadRecord* record) {
  // Started suspended, so that the record holds the handle before the
  // thread can run (and perhaps end).
  HANDLE thread = CreateThread(nullptr, 0, thread_main, record, CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) return 1;
  record->system = reinterpret_cast<uintptr_t>(thread);
  ResumeThread(thread);
  return 0;
}

void thread_system_join(ThreadRecord* record) {
  WaitForSingleObject(thread_handle(record), INFINITE);
  CloseHandle(thread_handle(record));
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
