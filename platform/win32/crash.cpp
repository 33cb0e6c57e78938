// The crash hook on Windows: the unhandled-exception filter
// (SetUnhandledExceptionFilter) hands the real exception record and the
// 32-bit register context to the crash reporter; software exceptions are
// raised with RaiseException and take the same road.
//
// A stack overflow leaves the faulting thread almost no stack, so its report
// is written on a fresh thread while the faulting one waits.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/os.h"

namespace {

std::atomic<OsFaultHandler> fault_handler{nullptr};
std::atomic<bool> in_filter{false};

// Room for the crash reporter's formatting buffers.
constexpr SIZE_T kReportStack = 1024 * 1024;

void translate(const EXCEPTION_POINTERS* ep, OsFault* f) {
  memset(f, 0, sizeof *f);
  f->sender = -1;
  const EXCEPTION_RECORD* r = ep->ExceptionRecord;
  if (r) {
    f->code = r->ExceptionCode;
    if (f->code == kOsAbortCode) f->signal_name = os_signal_name(SIGABRT);
    f->address = reinterpret_cast<uintptr_t>(r->ExceptionAddress);
    DWORD n = r->NumberParameters < 3 ? r->NumberParameters : 3;
    f->info_count = n;
    for (DWORD i = 0; i < n; ++i) f->info[i] = r->ExceptionInformation[i];
  }
  const CONTEXT* c = ep->ContextRecord;
  if (c) {
    // Segment registers are 16 bits wide; the context's upper bits are
    // not defined.
    f->seg_ds = c->SegDs & 0xFFFF;
    f->seg_cs = c->SegCs & 0xFFFF;
    f->eip = c->Eip;
    f->eax = c->Eax;
    f->seg_es = c->SegEs & 0xFFFF;
    f->seg_ss = c->SegSs & 0xFFFF;
    f->esp = c->Esp;
    f->ebx = c->Ebx;
    f->seg_fs = c->SegFs & 0xFFFF;
    f->eflags = c->EFlags;
    f->ebp = c->Ebp;
    f->ecx = c->Ecx;
    f->seg_gs = c->SegGs & 0xFFFF;
    f->esi = c->Esi;
    f->edi = c->Edi;
    f->edx = c->Edx;
  }
}

DWORD WINAPI report_thread(LPVOID p) {
  OsFaultHandler handler = fault_handler.load();
  if (handler) handler(*static_cast<const OsFault*>(p));
  os_exit(1);
}

// Called before any frame sees an exception. While a report is written, a
// further fault (in the report itself) ends the process at once with code 1:
// the system would otherwise end it with the fault's code, as a nested
// exception in the unhandled-exception filter is not filtered again.
LONG WINAPI guard(EXCEPTION_POINTERS*) {
  if (in_filter.load()) os_exit(1);
  return EXCEPTION_CONTINUE_SEARCH;
}

// The handler does not return: it ends the process.
LONG WINAPI filter(EXCEPTION_POINTERS* ep) {
  if (in_filter.exchange(true)) os_exit(1);
  static OsFault fault;
  translate(ep, &fault);
  OsFaultHandler handler = fault_handler.load();
  if (handler) {
    if (fault.code == EXCEPTION_STACK_OVERFLOW) {
      HANDLE t = CreateThread(nullptr, kReportStack, report_thread, &fault, 0, nullptr);
      if (t) WaitForSingleObject(t, INFINITE);
    } else {
      handler(fault);
    }
  }
  os_exit(1);
}

// abort() and std::terminate raise SIGABRT: it becomes the software
// exception of an abort, which the filter reports.
void on_abort(int) { RaiseException(kOsAbortCode, EXCEPTION_NONCONTINUABLE, 0, nullptr); }

}  // namespace

void os_set_fault_handler(OsFaultHandler handler) {
  static bool guarded = false;
  os_signal_name(SIGABRT);
  signal(SIGABRT, on_abort);
  fault_handler.store(handler);
  if (!guarded) guarded = AddVectoredExceptionHandler(1, guard) != nullptr;
  SetUnhandledExceptionFilter(filter);
}

void os_raise_exception(uint32_t code) {
  RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  os_exit(1);  // only when no filter took it
}
