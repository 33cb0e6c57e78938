// The translation of real faults into exception codes and information
// elements, each fault made in a child process.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"

namespace {

// Writes what the fault handler learned, then ends the child with code 1.
void print_fault(const OsFault& f) {
  char line[256];
  int n = snprintf(line, sizeof line, "code=%08X count=%u kind=%llu addr=%llX ip_is_address=%d",
                   f.code, f.info_count, static_cast<unsigned long long>(f.info[0]),
                   static_cast<unsigned long long>(f.info[1]), f.address == f.eip ? 1 : 0);
  ssize_t w = write(STDERR_FILENO, line, static_cast<size_t>(n));
  (void)w;
  _exit(1);
}

#if defined(__x86_64__)
void illegal_instruction() { __builtin_trap(); }
void breakpoint() { asm volatile("int3"); }
void privileged_instruction() { asm volatile("hlt"); }
volatile uintptr_t non_canonical = 0x8000000000000000ull;
void non_canonical_read() { (void)*reinterpret_cast<volatile int*>(non_canonical); }
volatile uintptr_t unmapped = 0x10;
void unmapped_write() { *reinterpret_cast<volatile int*>(unmapped) = 1; }

// A mapping that reaches past the end of an empty file: touching it is an
// in-page error.
void read_past_file_end() {
  char path[] = "/tmp/listsync_bus_XXXXXX";
  int fd = mkstemp(path);
  unlink(path);
  void* p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  (void)*static_cast<volatile char*>(p);
}

TEST(PosixCrashDeathTest, FaultsAreTranslatedToTheirExceptionCodes) {
  struct Case {
    const char* label;
    void (*fault)();
    const char* report;
  } cases[] = {
      {"ud2", illegal_instruction, "code=C000001D count=0"},
      {"int3", breakpoint, "code=80000003 count=0"},
      {"hlt", privileged_instruction, "code=C0000096 count=0"},
      {"non-canonical address", non_canonical_read, "code=C0000005 count=2 kind=0 addr=FFFFFFFFFFFFFFFF"},
      {"write to address 0x10", unmapped_write, "code=C0000005 count=2 kind=1 addr=10"},
      {"mapping past the file end", read_past_file_end, "code=C0000006 count=3 kind=0 addr="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(
        {
          os_set_fault_handler(print_fault);
          c.fault();
          _exit(0);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr(c.report), ::testing::HasSubstr("ip_is_address=1")));
  }
}
#endif

TEST(PosixCrashDeathTest, SoftwareExceptionReachesTheHandlerWithItsCode) {
  EXPECT_EXIT(
      {
        os_set_fault_handler(print_fault);
        os_raise_exception(0xE0000042);
      },
      ::testing::ExitedWithCode(1), ::testing::HasSubstr("code=E0000042 count=0"));
}

// Writes the signal's name and who sent it, then ends the child.
void print_sender(const OsFault& f) {
  char line[256];
  int n = snprintf(line, sizeof line, "code=%08X count=%u signal=%s sender=%lld;", f.code,
                   f.info_count, f.signal_name != nullptr ? f.signal_name : "none",
                   static_cast<long long>(f.sender));
  ssize_t w = write(STDERR_FILENO, line, static_cast<size_t>(n));
  (void)w;
  _exit(1);
}

// A fault signal that another process sends (kill) is no fault of the
// program: no access is made up from the signal's fields, and the sender's
// process number comes with it. abort() is the program's own.
TEST(PosixCrashDeathTest, SignalsSentByAProcessNameTheirSenderAndNoAccess) {
  const struct {
    int signal;
    const char* report;
  } cases[] = {
      {SIGSEGV, "code=C0000005 count=0 signal=SIGSEGV sender="},
      {SIGBUS, "code=C0000006 count=0 signal=SIGBUS sender="},
      {SIGFPE, "code=C0000090 count=0 signal=SIGFPE sender="},
      {SIGILL, "code=C000001D count=0 signal=SIGILL sender="},
      {SIGTRAP, "code=80000003 count=0 signal=SIGTRAP sender="},
      {SIGABRT, "code=E0000101 count=0 signal=SIGABRT sender="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EXIT(
        {
          os_set_fault_handler(print_sender);
          // The signal waits until the sender's number is written.
          sigset_t held;
          sigset_t open;
          sigemptyset(&held);
          sigaddset(&held, c.signal);
          sigprocmask(SIG_BLOCK, &held, &open);
          const pid_t sender = fork();
          if (sender == 0) {
            kill(getppid(), c.signal);
            _exit(0);
          }
          char line[64];
          int n = snprintf(line, sizeof line, "forked=%lld;", static_cast<long long>(sender));
          ssize_t w = write(STDERR_FILENO, line, static_cast<size_t>(n));
          (void)w;
          sigdelset(&open, c.signal);
          for (;;) sigsuspend(&open);
        },
        ::testing::ExitedWithCode(1), ::testing::Truly([&c](const std::string& err) {
          const size_t forked = err.find("forked=");
          const size_t at = err.find(c.report);
          if (forked == std::string::npos || at == std::string::npos) return false;
          const std::string pid = err.substr(forked + 7, err.find(';', forked) - forked - 7);
          return err.compare(at + std::strlen(c.report), pid.size() + 1, pid + ";") == 0;
        }));
  }
  EXPECT_EXIT(
      {
        os_set_fault_handler(print_sender);
        abort();
      },
      ::testing::ExitedWithCode(1), ::testing::HasSubstr("code=E0000101 count=0 signal=SIGABRT sender=-1;"));
}

void returning_handler(const OsFault&) {}

TEST(PosixCrashDeathTest, HandlerThatReturnsEndsTheProcessWithCodeOne) {
  EXPECT_EXIT(
      {
        os_set_fault_handler(returning_handler);
        os_raise_exception(0xE0000042);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
