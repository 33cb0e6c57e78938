// The crash reporter. It runs inside a signal handler on the thread that
// faulted, so it uses only the system's own formatter into stack buffers and
// raw writes: no heap, no stdio, no locks.
#include "system/crash.h"

#include <atomic>

#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"

namespace {

constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInPageError = 0xC0000006;

struct CrashSettings {
  CrashFilter filter;
  int delay_ms;
  const char* report_name;
  CrashCallback before;
  CrashCallback after;
};
CrashSettings settings = {nullptr, 0, nullptr, nullptr, nullptr};

// Set by the first thread that reaches the report; any later fault (in the
// report itself, or on another thread meanwhile) ends the process at once.
// An atomic exchange, so that two threads faulting together cannot both
// start a report.
std::atomic<bool> crash_in_progress{false};

void crash_wait() {
  if (settings.delay_ms > 0) os_sleep_ms(settings.delay_ms);
}

void crash_separator() { print_text(std_err, TXT("\n\n")); }

// The runtime's stop for a damaged stored text: a software exception that
// the table does not list.
void crash_damaged_text(const char* text) {
  (void)text;
  os_raise_exception(kDamagedTextCode);
}

const char* access_label(uint64_t kind) {
  switch (kind) {
    case 0: return TXT("read");
    case 1: return TXT("write");
    case 8: return TXT("execute (data is not code)");
    default: return TXT("access of unknown kind");
  }
}

void write_access_lines(Handle h, const OsFault& f) {
  print_fmt(h, TXT("Access:          %s at address %016~x (%~u)\n"), access_label(f.info[0]), f.info[1],
            f.info[1]);
  if (f.info[0] == 8) print_fmt(h, TXT("Status:          %016~x\n"), f.info[2]);
}

void write_registers(Handle h, const OsFault& f) {
  print_text(h, TXT("Registers:\n"));
  // A 32-bit build shows the 32-bit context under its own names; a 64-bit
  // one the 64-bit counterparts.
  if (sizeof(void*) == 4) {
    print_fmt(h, TXT("  DS=%04x CS=%04x  EIP=%08x EAX=%08x\n"), f.seg_ds, f.seg_cs, f.eip, f.eax);
    print_fmt(h, TXT("  ES=%04x SS=%04x  ESP=%08x EBX=%08x\n"), f.seg_es, f.seg_ss, f.esp, f.ebx);
    print_fmt(h, TXT("  FS=%04x EFL=%08x EBP=%08x ECX=%08x\n"), f.seg_fs, f.eflags, f.ebp, f.ecx);
    print_fmt(h, TXT("  GS=%04x ESI=%08x EDI=%08x EDX=%08x\n"), f.seg_gs, f.esi, f.edi, f.edx);
    return;
  }
  print_fmt(h, TXT("  DS=%04x CS=%04x  RIP=%016~x RAX=%016~x\n"), f.seg_ds, f.seg_cs, f.eip, f.eax);
  print_fmt(h, TXT("  ES=%04x SS=%04x  RSP=%016~x RBX=%016~x\n"), f.seg_es, f.seg_ss, f.esp, f.ebx);
  print_fmt(h, TXT("  FS=%04x EFL=%08x RBP=%016~x RCX=%016~x\n"), f.seg_fs, f.eflags, f.ebp, f.ecx);
  print_fmt(h, TXT("  GS=%04x RSI=%016~x RDI=%016~x RDX=%016~x\n"), f.seg_gs, f.esi, f.edi, f.edx);
}

}  // namespace

const char* crash_exception_name(uint32_t code) {
  struct Entry {
    uint32_t code;
    const char* name;
  };
  const Entry table[] = {
      {0x80000001, TXT("EXCEPTION_GUARD_PAGE")},
      {0x80000002, TXT("EXCEPTION_DATATYPE_MISALIGNMENT")},
      {0x80000003, TXT("EXCEPTION_BREAKPOINT")},
      {0x80000004, TXT("EXCEPTION_SINGLE_STEP")},
      {0xC0000005, TXT("EXCEPTION_ACCESS_VIOLATION")},
      {0xC0000006, TXT("EXCEPTION_IN_PAGE_ERROR")},
      {0xC0000008, TXT("EXCEPTION_INVALID_HANDLE")},
      {0xC000001D, TXT("EXCEPTION_ILLEGAL_INSTRUCTION")},
      {0xC0000025, TXT("EXCEPTION_NONCONTINUABLE_EXCEPTION")},
      {0xC0000026, TXT("EXCEPTION_INVALID_DISPOSITION")},
      {0xC000008C, TXT("EXCEPTION_ARRAY_BOUNDS_EXCEEDED")},
      {0xC000008D, TXT("EXCEPTION_FLT_DENORMAL_OPERAND")},
      {0xC000008E, TXT("EXCEPTION_FLT_DIVIDE_BY_ZERO")},
      {0xC000008F, TXT("EXCEPTION_FLT_INEXACT_RESULT")},
      {0xC0000090, TXT("EXCEPTION_FLT_INVALID_OPERATION")},
      {0xC0000091, TXT("EXCEPTION_FLT_OVERFLOW")},
      {0xC0000092, TXT("EXCEPTION_FLT_STACK_CHECK")},
      {0xC0000093, TXT("EXCEPTION_FLT_UNDERFLOW")},
      {0xC0000094, TXT("EXCEPTION_INT_DIVIDE_BY_ZERO")},
      {0xC0000095, TXT("EXCEPTION_INT_OVERFLOW")},
      {0xC0000096, TXT("EXCEPTION_PRIV_INSTRUCTION")},
      {0xC00000FD, TXT("EXCEPTION_STACK_OVERFLOW")},
      {0xC000013A, TXT("STATUS_CONTROL_C_EXIT")},
  };
  for (const Entry& e : table) {
    if (e.code == code) return text_unmask(e.name);
  }
  return nullptr;
}

void crash_install(CrashFilter filter, int delay_ms, const char* report_name, CrashCallback before,
                   CrashCallback after) {
  settings = CrashSettings{filter != nullptr ? filter : crash_filter, delay_ms, report_name, before,
                           after};
  text_set_damaged_stop(crash_damaged_text);
  os_set_fault_handler(settings.filter);
}

void crash_write_report(Handle h, const OsFault& f) {
  const char* name = crash_exception_name(f.code);
  if (name == nullptr) name = TXT("(an exception code that is not in the table)");
  print_text(h, TXT("*** listsync: unhandled exception ***\n"));
  print_fmt(h, TXT("Exception code:  %08x\n"), f.code);
  print_fmt(h, TXT("Exception name:  %s\n"), name);
  print_fmt(h, TXT("Fault address:   %016~x\n"), f.address);
  // A signal that a process sent is no access of the program's: the report
  // says what came and from whom instead.
  const bool sent = f.signal_name != nullptr && f.sender >= 0;
  if (sent) {
    print_fmt(h, TXT("Signal:          %s sent by process %~i\n"), f.signal_name, f.sender);
  } else if (f.signal_name != nullptr && f.code == kOsAbortCode) {
    print_fmt(h, TXT("Signal:          %s (the program aborted)\n"), f.signal_name);
  }
  if (!sent && (f.code == kAccessViolation || f.code == kInPageError)) write_access_lines(h, f);
  write_registers(h, f);
  print_text(h, TXT("*** end of crash report ***\n"));
}

void crash_filter(const OsFault& fault) {
  os_priority_normal();
  if (crash_in_progress.exchange(true)) os_exit(1);
  if (settings.before != nullptr) settings.before();
  crash_separator();
  crash_wait();
  crash_write_report(std_err, fault);
  if (settings.report_name != nullptr) {
    // A failing create ends the process through the create-failure report;
    // the report on the error channel stands by then.
    Handle file = kInvalidHandle;
    if (file_create(settings.report_name, 0, &file) == 0) {
      crash_write_report(file, fault);
      file_close(file);
      print_fmt(std_err, TXT("The crash report has also been written to the file \"%s\".\n"),
                settings.report_name);
    }
  }
  crash_separator();
  crash_wait();
  if (settings.after != nullptr) settings.after();
  os_exit(1);
}
