// Threads and memory pages on POSIX.
//
// A thread started here blocks the signals that stop the run and the
// terminal's stop and resize signals, so that the main thread alone handles
// them, and runs with an
// alternate signal stack of its own, so that a fault in it (a stack overflow
// included) still reaches the crash reporter.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/os.h"
#include "platform/posix/signal_stack.h"
#include "platform/posix/signals.h"
#include "platform/thread_start.h"

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread's id fits its record");

void* thread_main(void* p) {
  const ThreadRecord* record = static_cast<const ThreadRecord*>(p);
  void* stack = posix_signal_stack_enter();
  thread_record_run(record);
  posix_signal_stack_leave(stack);
  return nullptr;
}

// The signals that only the main thread handles: those that stop the run,
// and the terminal's stop and resize.
void main_thread_signals(sigset_t* set) {
  posix_stop_signals(set);
  sigaddset(set, SIGTSTP);
  sigaddset(set, SIGWINCH);
}

}  // namespace

int thread_system_start(ThreadRecord* record) {
  // The new thread inherits the mask at creation, so it never has a moment
  // in which it could take one of these signals.
  sigset_t block, old;
  main_thread_signals(&block);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  pthread_t thread;
  int rc = pthread_create(&thread, nullptr, thread_main, record);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) return 1;
  memcpy(&record->system, &thread, sizeof thread);
  return 0;
}

void thread_system_join(ThreadRecord* record) {
  pthread_t thread;
  memcpy(&thread, &record->system, sizeof thread);
  pthread_join(thread, nullptr);
}

size_t os_page_size() {
  long n = sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<size_t>(n) : 4096;
}

void* os_pages_alloc(size_t n) {
  if (n == 0) return nullptr;
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

int os_pages_free(void* block, size_t n) {
  if (block == nullptr || n == 0) return 1;
  return munmap(block, n) == 0 ? 0 : 1;
}
