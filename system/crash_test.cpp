/*
 * Provokes real faults, signals and software exceptions in child processes and checks what the
 * crash reporter leaves behind: exit code 1 and the text on the error channel or in the report
 * file. Each child sets up the handles and the reporter first and then faults; where an os_exit(0)
 * follows, a fault that goes unnoticed shows up as the wrong exit code. The parent either matches
 * the output directly or stores it through keep() and takes it apart with field(). The lookup of
 * exception names needs no crash and runs in the test process itself.
 */
#include "system/crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"
#include "system/process.h"
#include "test/reasons.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

// Every crash runs in a child process (a death test); the report goes to
// the child's error channel, which the matcher receives.

void install(const char* report_file = nullptr) {
  // The handles come first because the report is written to std_err. The null filter makes
  // crash_install choose crash_filter.
  std_handles_init();
  crash_install(nullptr, 0, report_file, nullptr, nullptr);
}

// Volatile, so the compiler cannot see the zero divisor and fold or drop the division.
volatile int zero = 0;

// Without inlining, the faulting instruction lies in this function's own code, which the address
// check relies on. The sanitizer is kept out because it would catch the division before the
// processor does.
__attribute__((noinline, no_sanitize("undefined"))) int divide(int a) { return a / zero; }

// Upper-case digits padded with zeros to the given width, as the report prints them.
std::string hex(uint64_t v, int width) {
  char buf[32];
  snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(v));
  return buf;
}

// The text behind "label" up to the end of its line.
std::string field(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  // A missing label gives a text that names it, so a failed comparison explains itself.
  if (at == std::string::npos) return "<no " + label + ">";
  at += label.size();
  // Report lines end in CR LF, so the value stops at the CR. Without a CR, find returns npos and
  // substr takes the rest of the report.
  return report.substr(at, report.find('\r', at) - at);
}

// A matcher that keeps the child's error channel for the checks after it.
::testing::Matcher<const std::string&> keep(std::string* out) {
  // Accepts whatever the child wrote; the real checks follow the EXPECT_EXIT, so the string behind
  // out has to outlive it.
  return ::testing::Truly([out](const std::string& err) {
    *out = err;
    return true;
  });
}

const char kRegisterRows64[] =
    "Registers:\r\n"
    "  DS=[0-9A-F]{4} CS=[0-9A-F]{4}  RIP=[0-9A-F]{16} RAX=[0-9A-F]{16}\r\n"
    "  ES=[0-9A-F]{4} SS=[0-9A-F]{4}  RSP=[0-9A-F]{16} RBX=[0-9A-F]{16}\r\n"
    "  FS=[0-9A-F]{4} EFL=[0-9A-F]{8} RBP=[0-9A-F]{16} RCX=[0-9A-F]{16}\r\n"
    "  GS=[0-9A-F]{4} RSI=[0-9A-F]{16} RDI=[0-9A-F]{16} RDX=[0-9A-F]{16}\r\n"
    "\\*\\*\\* end of crash report \\*\\*\\*\r\n";
// The rows of a 32-bit build: the 32-bit context under its own names.
const char kRegisterRows32[] =
    "Registers:\r\n"
    "  DS=[0-9A-F]{4} CS=[0-9A-F]{4}  EIP=[0-9A-F]{8} EAX=[0-9A-F]{8}\r\n"
    "  ES=[0-9A-F]{4} SS=[0-9A-F]{4}  ESP=[0-9A-F]{8} EBX=[0-9A-F]{8}\r\n"
    "  FS=[0-9A-F]{4} EFL=[0-9A-F]{8} EBP=[0-9A-F]{8} ECX=[0-9A-F]{8}\r\n"
    "  GS=[0-9A-F]{4} ESI=[0-9A-F]{8} EDI=[0-9A-F]{8} EDX=[0-9A-F]{8}\r\n"
    "\\*\\*\\* end of crash report \\*\\*\\*\r\n";
// Chosen by pointer size, the same test that write_registers uses to pick its layout.
const char* const kRegisterRows = sizeof(void*) == 4 ? kRegisterRows32 : kRegisterRows64;

TEST(CrashDeathTest, DivisionByZeroInTheMainThread) {
  std::string err;
  EXPECT_EXIT(
      {
        install();
        divide(7);
        os_exit(0);
      },
      ExitedWithCode(1), keep(&err));
  EXPECT_THAT(err, HasSubstr("*** listsync: unhandled exception ***\r\n"
                             "Exception code:  C0000094\r\n"
                             "Exception name:  EXCEPTION_INT_DIVIDE_BY_ZERO\r\n"));
  // The access line belongs to the codes C0000005 and C0000006 alone.
  EXPECT_THAT(err, Not(HasSubstr("Access:")));
  EXPECT_THAT(err, ::testing::ContainsRegex(kRegisterRows));
  // The fault address is the dividing instruction, and the instruction
  // pointer of the register rows agrees.
  uint64_t address = std::stoull(field(err, "Fault address:   "), nullptr, 16);
  uint64_t start = reinterpret_cast<uintptr_t>(&divide);
  // The exact offset of the instruction is up to the compiler, so the address only has to fall
  // within 256 bytes of the function's start.
  EXPECT_GE(address, start);
  EXPECT_LT(address, start + 256);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(field(err, "EIP="), hex(address, 8) + " EAX=" + field(err, "EAX="));
  } else {
    // field() returns the rest of the line, and RAX follows RIP in the same row. The expected text
    // therefore repeats the reported RAX value, and only RIP is really compared.
    EXPECT_EQ(field(err, "RIP="), hex(address, 16) + " RAX=" + field(err, "RAX="));
  }
}

const char kReadOnly[] = "a text in read-only memory";

// The volatile access forces the store to be made. Offset 3 makes the expected address differ from
// the start of the array.
void write_read_only() { *const_cast<volatile char*>(&kReadOnly[3]) = 'x'; }
// Volatile, so the compiler cannot reason about the constant address and remove the read.
volatile uintptr_t low_address = 0x10;
void read_low_address() { (void)*reinterpret_cast<volatile int*>(low_address); }
void execute_data() {
  // A fresh page of data: readable and writable, never executable.
  void* page = page_alloc(1);
  reinterpret_cast<void (*)()>(page)();
}

TEST(CrashDeathTest, AccessViolationsNameTheKindAndTheAddress) {
  struct Case {
    const char* label;
    void (*fault)();
    const char* kind;
    // Whether a "Status:" line is expected; write_access_lines adds it for kind 8 (execute) only.
    bool status_line;
  } cases[] = {
      {"write to a read-only page", write_read_only, "write", false},
      {"read of address 0x10", read_low_address, "read", false},
      {"execution of data", execute_data, "execute (data is not code)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string err;
    EXPECT_EXIT(
        {
          install();
          c.fault();
          os_exit(0);
        },
        ExitedWithCode(1), keep(&err));
    EXPECT_THAT(err, HasSubstr("Exception code:  C0000005\r\nException name:  EXCEPTION_ACCESS_VIOLATION\r\n"));
    std::string access = field(err, "Access:          ");
    EXPECT_THAT(access, ::testing::StartsWith(std::string(c.kind) + " at address "));
    // The full line can be checked only where the parent knows the address. The page for the
    // execute case is allocated in the child, so that row checks just the kind.
    if (c.fault == write_read_only) {
      uint64_t a = reinterpret_cast<uintptr_t>(&kReadOnly[3]);
      EXPECT_EQ(access, "write at address " + hex(a, 16) + " (" + std::to_string(a) + ")");
    }
    if (c.fault == read_low_address) {
      EXPECT_EQ(access, "read at address 0000000000000010 (16)");
    }
    EXPECT_EQ(err.find("Status:") != std::string::npos, c.status_line);
    EXPECT_THAT(err, ::testing::ContainsRegex(kRegisterRows));
  }
}

// Depth counts up from 0 and does not meet -1 before the stack is used up, but as the value is
// volatile the compiler cannot treat the recursion as endless.
volatile int recursion_stop = -1;

__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == recursion_stop) return 0;
  // Using frame[0] after the call keeps this from becoming a tail call, which would reuse one
  // frame. At 512 bytes or more per call, a stack of 8 MB is gone within 16,384 calls.
  return recurse(depth + 1) + frame[0];
}

void overflow_thread(void*) { recurse(0); }

TEST(CrashDeathTest, StackOverflowInTheMainThreadAndInAWorker) {
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker thread" : "main thread");
    EXPECT_EXIT(
        {
          install();
          if (worker) {
            // The join keeps the main thread from reaching os_exit(0) before the worker has
            // faulted.
            os_thread_join(os_thread_start(overflow_thread, nullptr));
          } else {
            recurse(0);
          }
          os_exit(0);
        },
        ExitedWithCode(1),
        HasSubstr("Exception code:  C00000FD\r\nException name:  EXCEPTION_STACK_OVERFLOW\r\n"));
  }
}

void divide_thread(void*) { divide(1); }

// crash_filter runs on the worker here, and its os_exit has to end the whole process while the
// main thread waits in the join.
TEST(CrashDeathTest, FaultInAWorkerThreadIsReported) {
  EXPECT_EXIT(
      {
        install();
        os_thread_join(os_thread_start(divide_thread, nullptr));
        os_exit(0);
      },
      ExitedWithCode(1), HasSubstr("Exception name:  EXCEPTION_INT_DIVIDE_BY_ZERO\r\n"));
}

TEST(CrashDeathTest, UnlistedSoftwareExceptionGetsTheUnlistedLabel) {
  EXPECT_EXIT(
      {
        install();
        os_raise_exception(0xE0000001);
      },
      ExitedWithCode(1),
      ::testing::AllOf(HasSubstr("Exception code:  E0000001\r\n"
                                 "Exception name:  (an exception code that is not in the table)\r\n"),
                       Not(HasSubstr("Access:")), ::testing::ContainsRegex(kRegisterRows)));
}

// A fault signal that a process sent is reported as the signal and its
// sender, with no access line (the signal's fields name no address the
// program touched); an abort as the program's own. (A POSIX signal: on
// Windows abort is the software exception alone.)
TEST(CrashDeathTest, SentSignalsAndAbortSayWhatCameInsteadOfAnAccess) {
  if (os_path_separator() != '/') GTEST_SKIP() << "POSIX signals";
  // raise makes the child its own sender, so the process number varies and only its digits are
  // matched. "Registers:" right after the signal line leaves no room for an access line.
  EXPECT_EXIT(
      {
        install();
        std::raise(SIGSEGV);
        os_exit(0);
      },
      ExitedWithCode(1),
      ::testing::AllOf(::testing::ContainsRegex("Exception code:  C0000005\r\n"
                                                "Exception name:  EXCEPTION_ACCESS_VIOLATION\r\n"
                                                "Fault address:   [0-9A-F]{16}\r\n"
                                                "Signal:          SIGSEGV sent by process [0-9]+\r\n"
                                                "Registers:"),
                       Not(HasSubstr("Access:"))));
  // crash_write_report tests for a sender first, so this wording appears only when the fault
  // carries a negative sender.
  EXPECT_EXIT(
      {
        install();
        abort();
      },
      ExitedWithCode(1),
      ::testing::AllOf(HasSubstr("Exception code:  E0000101\r\n"),
                       HasSubstr("Signal:          SIGABRT (the program aborted)\r\nRegisters:"),
                       Not(HasSubstr("Access:"))));
}

// Damages a stored text of this file (in the child only) by changing its
// check value, as a fault in the program image would.
char* damaged_text() {
  char* t = TXT("a stored text about to be damaged");
  // Adds one to the low five bits, wrapping at 32, and sets the top bit: 0x85 becomes 0x86 and
  // 0x9F becomes 0x80. The low bits thus differ from before in every case.
  t[0] = static_cast<char>(0x80 | ((static_cast<unsigned char>(t[0]) + 1) & 31));
  return t;
}

// text_unmask meets the damage and calls the stop that crash_install registered, which raises
// kDamagedTextCode; that code has no row in the name table. text_strict is set inside the child,
// so the parent keeps its own setting.
TEST(CrashDeathTest, DamagedStoredTextIsReportedAsASoftwareException) {
  EXPECT_EXIT(
      {
        install();
        text_strict = true;
        text_unmask(damaged_text());
        os_exit(0);
      },
      ExitedWithCode(1),
      HasSubstr("Exception code:  E0000100\r\n"
                "Exception name:  (an exception code that is not in the table)\r\n"));
}

std::string read_all(const std::string& path) {
  // Binary mode keeps the CR LF pairs, so the file can be compared byte for byte with the error
  // channel.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder named after the build and the test, the same in a death test's
// child, which runs the test body again (on Windows always).
struct TempDir {
  fs::path path;
  TempDir() {
    // The hash of LISTSYNC_BINARY keeps different builds from sharing a folder.
    const std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    path = fs::temp_directory_path() / ("listsync_crash_test_" + tag) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ignored;
    fs::remove_all(path, ignored);  // leftovers of an earlier run
    fs::create_directories(path);
  }
  // The child leaves through os_exit without running this destructor, so its report file is still
  // there for the parent to read. Errors are ignored because a destructor must not throw.
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(CrashDeathTest, ReportFileHoldsTheSameReportAndReplacesAnOlderOne) {
  TempDir dir;
  std::string path = (dir.path / "listsync.crash").string();
  // The temporary stream closes at the end of this statement, so the old report is on disk before
  // the child starts.
  std::ofstream(path) << "an older report that is much longer than nothing at all\n";
  std::string err;
  EXPECT_EXIT(
      {
        install(path.c_str());
        os_raise_exception(0xC0000094);
      },
      ExitedWithCode(1), keep(&err));
  std::string file = read_all(path);
  EXPECT_THAT(file, ::testing::StartsWith("*** listsync: unhandled exception ***\r\n"));
  // The report stands between two separators. Of the last three line ends, the first closes the
  // message about the file and the other two are the closing separator.
  EXPECT_EQ(err, "\r\n\r\n" + file + "The crash report has also been written to the file \"" + path +
                     "\".\r\n\r\n\r\n");
}

void trace(const char* text) { handle_write(std_err, text, strlen(text)); }
void before_callback() { trace("[before]"); }
void after_callback() { trace("[after]"); }
// Puts each wait into the output with its length, so its place among the other steps can be
// checked.
void record_sleep(int ms) { trace(("[sleep " + std::to_string(ms) + "]").c_str()); }

TEST(CrashDeathTest, CallbacksAndDelayFrameTheReport) {
  std::string err;
  EXPECT_EXIT(
      {
        std_handles_init();
        os_set_sleep_hook(record_sleep);
        crash_install(nullptr, 7, nullptr, before_callback, after_callback);
        os_raise_exception(0xE0000001);
      },
      ExitedWithCode(1), keep(&err));
  size_t end = err.find("*** end of crash report ***\r\n");
  ASSERT_NE(end, std::string::npos) << err;
  EXPECT_THAT(err, ::testing::StartsWith("[before]\r\n\r\n[sleep 7]*** listsync: unhandled exception ***\r\n"));
  // The first line end closes the report and the next two are the separator; then come the second
  // wait and the after callback.
  EXPECT_EQ(err.substr(end), "*** end of crash report ***\r\n\r\n\r\n[sleep 7][after]");
}

// crash_filter sets crash_in_progress before it calls this, so the division enters the filter a
// second time and goes straight to os_exit(1). Nothing follows "[before]", not even a separator.
void fault_in_callback() {
  trace("[before]");
  divide(3);
}

TEST(CrashDeathTest, FaultWhileReportingEndsAtOnce) {
  EXPECT_EXIT(
      {
        std_handles_init();
        crash_install(nullptr, 0, nullptr, fault_in_callback, nullptr);
        os_raise_exception(0xE0000001);
      },
      ExitedWithCode(1), ::testing::StrEq("[before]"));
}

TEST(CrashDeathTest, UncreatableReportFileEndsWithTheCreateFailureReport) {
  TempDir dir;
  // The folder "missing" is not created, so the report file cannot be either.
  std::string path = (dir.path / "missing" / "listsync.crash").string();
  std::string err;
  EXPECT_EXIT(
      {
        install(path.c_str());
        os_raise_exception(0xE0000001);
      },
      ExitedWithCode(1), keep(&err));
  size_t end = err.find("*** end of crash report ***");
  size_t failure =
      err.find("listsync: cannot create " + path + ": " + test_reasons::create_failure(path) + "\r\n");
  ASSERT_NE(end, std::string::npos) << err;
  ASSERT_NE(failure, std::string::npos) << err;
  // The report on the error channel has to be complete before the file is tried, as the failed
  // create ends the process.
  EXPECT_LT(end, failure);
  EXPECT_THAT(err, Not(HasSubstr("has also been written")));
}

// Every row of the exception-name table, each name under its own code, and
// codes beside them that the table does not list.
TEST(Crash, ExceptionNamesAreFoundByCode) {
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0x80000001, "EXCEPTION_GUARD_PAGE"},
      {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {0x80000003, "EXCEPTION_BREAKPOINT"},
      {0x80000004, "EXCEPTION_SINGLE_STEP"},
      {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
      {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
      {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
      {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
      {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
      {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
      {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
      {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
      {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
      {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
      {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
      {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
      {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
      {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
      {0xC000013A, "STATUS_CONTROL_C_EXIT"},
      {0xE0000001, nullptr},
      {0, nullptr},
      {kDamagedTextCode, nullptr},
      {0x80000000, nullptr},
      {0x80000005, nullptr},
      {0xC0000007, nullptr},
      {0xC0000097, nullptr},
      {0xC00000FE, nullptr},
      {0xC000013B, nullptr},
      {0x00000005, nullptr},  // the access-violation code without its severity bits
  };
  // The unlisted rows include direct neighbours of table codes, such as 0xC0000007 in the gap
  // between 0xC0000006 and 0xC0000008, so a lookup by range instead of by exact code would fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    const char* got = crash_exception_name(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      // Stops the test on a null result, so a listed code that is not found is reported before the
      // texts are compared.
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.name);
    }
  }
}

}  // namespace
