// The crash hook on POSIX: the fault signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP) and abort (SIGABRT) are caught on an alternate signal
// stack and translated into the exception codes, information elements and
// register set of the Windows exception record, which the crash reporter
// prints; a fault signal that a process sent (kill) is told as such, with
// the sender, not as an access of the program. Software exceptions take the
// same road with their own code.
//
// Everything reached from the signal handler is async-signal-safe: no heap,
// no stdio, no locks.
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/os.h"
#include "platform/posix/signal_stack.h"

namespace {

// Exception codes of the Windows exception record.
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kInPageError = 0xC0000006;
constexpr uint32_t kMisalignment = 0x80000002;
constexpr uint32_t kBreakpoint = 0x80000003;
constexpr uint32_t kSingleStep = 0x80000004;
constexpr uint32_t kIllegalInstruction = 0xC000001D;
constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kArrayBounds = 0xC000008C;
constexpr uint32_t kFltDivideByZero = 0xC000008E;
constexpr uint32_t kFltInexact = 0xC000008F;
constexpr uint32_t kFltInvalid = 0xC0000090;
constexpr uint32_t kFltOverflow = 0xC0000091;
constexpr uint32_t kFltUnderflow = 0xC0000093;
constexpr uint32_t kIntDivideByZero = 0xC0000094;
constexpr uint32_t kIntOverflow = 0xC0000095;
constexpr uint32_t kStackOverflow = 0xC00000FD;

// Access kinds of the first information element.
constexpr uint64_t kAccessRead = 0;
constexpr uint64_t kAccessWrite = 1;
constexpr uint64_t kAccessExecute = 8;

// x86 trap numbers and page-fault error bits.
constexpr long kTrapGeneralProtection = 13;
constexpr long kTrapPageFault = 14;
constexpr long kErrWrite = 0x2;
constexpr long kErrFetch = 0x10;

// A fault this close to the stack pointer is taken for a stack overflow:
// calls and pushes fault just below it; a large frame faults above it.
constexpr uint64_t kOverflowBelow = 64 * 1024;
constexpr uint64_t kOverflowAbove = 1024 * 1024;

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

std::atomic<OsFaultHandler> fault_handler{nullptr};
std::atomic<bool> signals_installed{false};
thread_local bool has_signal_stack = false;

struct Machine {
  long trapno = -1;
  long err = 0;
};

Machine read_registers(const ucontext_t* uc, OsFault* f) {
  Machine m;
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  f->eip = static_cast<uint64_t>(g[REG_RIP]);
  f->eax = static_cast<uint64_t>(g[REG_RAX]);
  f->ebx = static_cast<uint64_t>(g[REG_RBX]);
  f->ecx = static_cast<uint64_t>(g[REG_RCX]);
  f->edx = static_cast<uint64_t>(g[REG_RDX]);
  f->esi = static_cast<uint64_t>(g[REG_RSI]);
  f->edi = static_cast<uint64_t>(g[REG_RDI]);
  f->ebp = static_cast<uint64_t>(g[REG_RBP]);
  f->esp = static_cast<uint64_t>(g[REG_RSP]);
  f->eflags = static_cast<uint64_t>(g[REG_EFL]);
  // CS, GS, FS and SS in 16-bit fields; SS only when the kernel says it
  // saved it. DS and ES are not part of the 64-bit frame.
  uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
  f->seg_cs = segs & 0xFFFF;
  f->seg_gs = (segs >> 16) & 0xFFFF;
  f->seg_fs = (segs >> 32) & 0xFFFF;
  f->seg_ss = (uc->uc_flags & 0x2) ? (segs >> 48) & 0xFFFF : 0;
  m.trapno = static_cast<long>(g[REG_TRAPNO]);
  m.err = static_cast<long>(g[REG_ERR]);
#else
  (void)uc;
  (void)f;
#endif
  return m;
}

// Instructions that fault with a general protection in user mode because
// they are privileged (HLT, CLI, STI, IN, OUT, INS, OUTS, and the system
// group of 0F), told apart from a general protection on a bad address.
bool is_privileged_instruction(uint64_t ip) {
  if (ip == 0) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(ip);
  uint8_t b = p[0];
  if (b == 0xF4 || b == 0xFA || b == 0xFB) return true;
  if ((b >= 0xE4 && b <= 0xE7) || (b >= 0xEC && b <= 0xEF) || (b >= 0x6C && b <= 0x6F)) return true;
  if (b != 0x0F) return false;
  uint8_t c = p[1];
  return c == 0x01 || c == 0x06 || c == 0x08 || c == 0x09 || (c >= 0x20 && c <= 0x23) ||
         c == 0x30 || c == 0x32 || c == 0x35;
}

uint64_t access_kind(const Machine& m) {
  if (m.trapno != kTrapPageFault) return kAccessRead;
  if (m.err & kErrFetch) return kAccessExecute;
  return (m.err & kErrWrite) ? kAccessWrite : kAccessRead;
}

void set_access(OsFault* f, uint32_t code, uint64_t kind, uint64_t address) {
  f->code = code;
  f->info_count = 2;
  f->info[0] = kind;
  f->info[1] = address;
}

void translate_segv(const siginfo_t* si, const Machine& m, OsFault* f) {
  uint64_t addr = reinterpret_cast<uintptr_t>(si->si_addr);
  if (si->si_code == SI_KERNEL && m.trapno == kTrapGeneralProtection) {
    if (is_privileged_instruction(f->eip)) {
      f->code = kPrivilegedInstruction;
      return;
    }
    // A non-canonical address: the system cannot say which; Windows reports
    // such an access at the highest address.
    set_access(f, kAccessViolation, kAccessRead, ~uint64_t{0});
    return;
  }
  bool near_stack = f->esp != 0 && addr + kOverflowBelow >= f->esp && addr < f->esp + kOverflowAbove;
  if (si->si_code > 0 && near_stack) {
    set_access(f, kStackOverflow, access_kind(m), addr);
    return;
  }
  set_access(f, kAccessViolation, access_kind(m), addr);
}

void translate(int sig, const siginfo_t* si, const ucontext_t* uc, OsFault* f) {
  Machine m = read_registers(uc, f);
  f->address = f->eip;
  f->signal_name = os_signal_name(sig);
  f->sender = -1;
  if (sig == SIGABRT) {
    // abort() sends the signal to the process itself: that is the
    // program's own abort, not a signal from outside.
    f->code = kOsAbortCode;
    if (si->si_code <= 0 && si->si_pid != getpid()) f->sender = si->si_pid;
    return;
  }
  // Sent by a process (kill, sigqueue, raise: si_code at or below 0): the
  // program made no access, and the fields of a fault mean nothing. The
  // code stays the one of the signal's kind.
  if (si->si_code <= 0) {
    f->sender = si->si_pid;
    switch (sig) {
      case SIGSEGV: f->code = kAccessViolation; break;
      case SIGBUS: f->code = kInPageError; break;
      case SIGFPE: f->code = kFltInvalid; break;
      case SIGILL: f->code = kIllegalInstruction; break;
      default: f->code = kBreakpoint; break;
    }
    return;
  }
  switch (sig) {
    case SIGSEGV:
      translate_segv(si, m, f);
      break;
    case SIGBUS:
      if (si->si_code == BUS_ADRALN) {
        f->code = kMisalignment;
      } else {
        set_access(f, kInPageError, access_kind(m), reinterpret_cast<uintptr_t>(si->si_addr));
        f->info_count = 3;
      }
      break;
    case SIGFPE:
      switch (si->si_code) {
        case FPE_INTDIV: f->code = kIntDivideByZero; break;
        case FPE_INTOVF: f->code = kIntOverflow; break;
        case FPE_FLTDIV: f->code = kFltDivideByZero; break;
        case FPE_FLTOVF: f->code = kFltOverflow; break;
        case FPE_FLTUND: f->code = kFltUnderflow; break;
        case FPE_FLTRES: f->code = kFltInexact; break;
        case FPE_FLTSUB: f->code = kArrayBounds; break;
        default: f->code = kFltInvalid; break;
      }
      break;
    case SIGILL:
      f->code = (si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG) ? kPrivilegedInstruction
                                                                         : kIllegalInstruction;
      break;
    default:  // SIGTRAP
      f->code = si->si_code == TRAP_TRACE ? kSingleStep : kBreakpoint;
      break;
  }
}

void on_fault(int sig, siginfo_t* si, void* context) {
  OsFault fault;
  memset(&fault, 0, sizeof fault);
  translate(sig, si, static_cast<const ucontext_t*>(context), &fault);
  OsFaultHandler handler = fault_handler.load();
  if (handler != nullptr) handler(fault);
  os_exit(1);
}

void install_signals() {
  if (signals_installed.exchange(true)) return;
  for (int s : kFaultSignals) os_signal_name(s);  // plain before a fault needs them
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_fault;
  // Every other signal waits while a report is written. The fault signals
  // stay open (SA_NODEFER) so that a fault inside the report reaches the
  // handler again and ends the process with code 1, instead of the system
  // killing it with the blocked signal.
  sigfillset(&sa.sa_mask);
  for (int s : kFaultSignals) sigdelset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  for (int s : kFaultSignals) sigaction(s, &sa, nullptr);
}

}  // namespace

namespace {

size_t signal_stack_size() {
  long least = static_cast<long>(SIGSTKSZ);
  return least > static_cast<long>(kPosixSignalStackSize) ? static_cast<size_t>(least)
                                                          : kPosixSignalStackSize;
}

}  // namespace

void* posix_signal_stack_enter() {
  size_t size = signal_stack_size();
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = block;
  ss.ss_size = size;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(block, size);
    return nullptr;
  }
  has_signal_stack = true;
  return block;
}

void posix_signal_stack_leave(void* stack) {
  if (stack == nullptr) return;
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_flags = SS_DISABLE;
  stack_t old;
  if (sigaltstack(&ss, &old) != 0) return;
  has_signal_stack = false;
  munmap(stack, signal_stack_size());
}

void os_set_fault_handler(OsFaultHandler handler) {
  fault_handler.store(handler);
  // The calling thread (the main thread at start-up) keeps its stack for
  // the rest of the process.
  if (!has_signal_stack) posix_signal_stack_enter();
  install_signals();
}

void os_raise_exception(uint32_t code) {
  OsFault fault;
  memset(&fault, 0, sizeof fault);
  fault.sender = -1;
  fault.code = code;
  fault.address = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  ucontext_t uc;
  memset(&uc, 0, sizeof uc);
  if (getcontext(&uc) == 0) read_registers(&uc, &fault);
  fault.eip = fault.address;
  OsFaultHandler handler = fault_handler.load();
  if (handler != nullptr) handler(fault);
  os_exit(1);
}
