// The exit hooks that every way out of the process runs (normal exit, fatal
// error, crash, interrupt), the cause that the signal handlers leave for
// them, and the lock that a way out on a thread of its own takes first: the
// same on every system, so each back end's os_exit calls os_run_exit_hooks
// before it ends the process.
#include <atomic>

#include "platform/os.h"

namespace {

constexpr int kExitHooksMax = 8;
std::atomic<void (*)()> exit_hooks[kExitHooksMax];
std::atomic<bool> exit_started{false};
std::atomic<OsExitLock> exit_lock{nullptr};
std::atomic<int> stop_cause{kOsStopNone};
std::atomic<int> stop_signal{0};

}  // namespace

// A function already registered is not added again; a slot freed by a run of
// the hooks can take a new one. Lock-free, so safe in a signal handler and on
// any thread (the crash filter and the console's interrupt handler run them).
void os_add_exit_hook(void (*fn)()) {
  if (fn == nullptr) return;
  for (auto& slot : exit_hooks)
    if (slot.load() == fn) return;
  for (auto& slot : exit_hooks) {
    void (*expected)() = nullptr;
    if (slot.compare_exchange_strong(expected, fn)) return;
  }
}

// Each hook is taken out of its slot before it runs, so that a way out that
// starts while the hooks run (a crash inside a hook, an interrupt) runs only
// the hooks that have not run yet, and none twice.
void os_run_exit_hooks() {
  exit_started.store(true);
  for (int i = 0; i < kExitHooksMax; ++i) {
    void (*fn)() = exit_hooks[i].exchange(nullptr);
    if (fn) fn();
  }
}

bool os_exit_started() { return exit_started.load(); }

void os_set_exit_lock(OsExitLock take) { exit_lock.store(take); }

void os_take_exit_lock() {
  OsExitLock take = exit_lock.load();
  if (take) take();
}

OsStopCause os_stop_cause() { return static_cast<OsStopCause>(stop_cause.load()); }

void os_set_stop_cause(OsStopCause cause) { stop_cause.store(cause); }

int os_stop_signal() { return stop_signal.load(); }

void os_set_stop_signal(int sig) { stop_signal.store(sig); }
