// Tests of the Windows back end: the system's command line and its split,
// share mode 0, full paths, file types, pages, console input from a pipe,
// the stored-text section markers and the crash filter's record and
// 32-bit context.
#include <fcntl.h>
#include <stdlib.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console_backend.h"
#include "platform/os.h"
#include "platform/stored_text.h"
#include "runtime/text.h"

// googletest reads captured output back through the C library; binary mode
// keeps the CR LF line ends that the tests compare. Set before main.
const int binary_file_mode = (_fmode = _O_BINARY, 0);

namespace {

// The result is joined without a separator because GetTempPathA ends its path with a backslash.
std::string temp_path(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  return std::string(dir) + name;
}

// os_set_args compares the vector with __argv string by string. A match leaves the system's line
// in force, so the first and last checks see GetCommandLineA's own text, while the three made-up
// words are joined and only those with a blank get quotes.
TEST(Win32CommandLine, ProcessArgumentsKeepTheSystemsLine) {
  os_set_args(__argc, __argv);
  EXPECT_STREQ(os_command_line(), GetCommandLineA());
  char a0[] = "C:\\Program Files\\ls\\listsync.exe";
  char a1[] = "base";
  char a2[] = "my list";
  char* argv[] = {a0, a1, a2, nullptr};
  os_set_args(3, argv);
  EXPECT_STREQ(os_command_line(), "\"C:\\Program Files\\ls\\listsync.exe\" base \"my list\"");
  // The joined line is process-wide state, so the real arguments are put back for whatever runs
  // later in this process.
  os_set_args(__argc, __argv);
  EXPECT_STREQ(os_command_line(), GetCommandLineA());
}

TEST(Win32CommandLine, SplitsAtTheLastBackslash) {
  struct {
    const char* line;
    const char* dir;
    const char* name;
    const char* tail;
  } cases[] = {
      {"\"C:\\Program Files\\ls\\listsync.exe\" BASE list", "C:\\Program Files\\ls\\",
       "listsync.exe", " BASE list"},
      {"C:\\a\\..\\b\\.\\prog.exe --all", "C:\\b\\", "prog.exe", " --all"},
      {"C:/x/y/prog.exe", "C:\\x\\y\\", "prog.exe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The buffers start as junk so that an empty result, such as the last case's tail, must really
    // have been written.
    char dir[260] = "junk";
    char name[260] = "junk";
    char tail[32768] = "junk";
    cmdline_split_line(c.line, dir, name, tail);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(tail, c.tail);
  }
}

TEST(Win32Files, ShareModeZeroRefusesASecondHandleAndKeepsTheContents) {
  std::string path = temp_path("listsync_w32_share.txt");
  Handle h = kNoHandle;
  ASSERT_EQ(os_create(path.c_str(), &h), 0);
  ASSERT_EQ(os_write(h, "kept", 4), 4u);
  Handle second = kNoHandle;
  EXPECT_EQ(os_open(path.c_str(), 0, &second), 1);
  EXPECT_EQ(second, kInvalidHandle);
  // os_create clears the name first. Deleting the held file fails there, so it returns before
  // creating anything and the four bytes survive.
  EXPECT_EQ(os_create(path.c_str(), &second), 1);
  EXPECT_EQ(os_seek(h, -1), 4);
  EXPECT_EQ(os_close(h), 0);
  ASSERT_EQ(os_open(path.c_str(), 0, &h), 0);
  char buf[8] = {};
  // os_read adds no terminator; the zeroed buffer supplies it after the four bytes.
  EXPECT_EQ(os_read(h, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "kept");
  EXPECT_EQ(os_tell(h), 4);
  EXPECT_EQ(os_file_type(h), kOsFileDisk);
  os_close(h);
  EXPECT_EQ(os_delete(path.c_str()), 0);
  // Deleting a missing name is a failure here, unlike in os_clear, which counts it as done.
  EXPECT_EQ(os_delete(path.c_str()), 1);
}

TEST(Win32Files, FullPathFoldsDotsAndReportsTheNeededLength) {
  char dst[300];
  size_t n = os_full_path("C:\\a\\.\\b\\..\\c.txt", dst, sizeof dst);
  EXPECT_STREQ(dst, "C:\\a\\c.txt");
  EXPECT_EQ(n, 10u);
  // The path needs 10 characters and a NUL, more than the 5 bytes given: the length still comes
  // back, and the buffer is emptied rather than filled with a cut path.
  char small[5] = "junk";
  EXPECT_EQ(os_full_path("C:\\a\\c.txt", small, sizeof small), 10u);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(os_full_path("", dst, sizeof dst), 0u);
}

TEST(Win32Files, PipesAreOfThePipeType) {
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  EXPECT_EQ(os_file_type(reinterpret_cast<Handle>(r)), kOsFilePipe);
  CloseHandle(r);
  CloseHandle(w);
  EXPECT_EQ(os_file_type(kNoHandle), kOsFileUnknown);
}

TEST(Win32Pages, ZeroFilledAndOnlyWholeBlocksAreFreed) {
  size_t size = os_page_size() * 2;
  unsigned char* p = static_cast<unsigned char*>(os_pages_alloc(size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[size - 1], 0);
  // Both refused calls, one for the second page alone and one for twice the block's size doubled,
  // must leave the block intact for the last free.
  EXPECT_EQ(os_pages_free(p + os_page_size(), os_page_size()), 1);
  EXPECT_EQ(os_pages_free(p, size * 4), 1);
  EXPECT_EQ(os_pages_free(p, size), 0);
}

// Answers on a pipe are decoded like the POSIX program's: characters,
// sequences, and the end of input once the writer is gone.
TEST(Win32ConsoleInput, PipeBytesAreDecodedAndEnd) {
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  con_use_terminal_fd(-1);
  con_stream_reset();
  Handle in = reinterpret_cast<Handle>(r);
  uint32_t count = 9;
  EXPECT_EQ(con_pending_events(in, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(con_input_ended(in));  // the writer is still there
  DWORD done = 0;
  // Five bytes make three key events: the letter, the three-byte escape sequence and the carriage
  // return.
  ASSERT_TRUE(WriteFile(w, "y\x1b[A\r", 5, &done, nullptr));
  // Bytes already in the pipe stay readable after the writer closes, so the end shows only at the
  // fourth read.
  CloseHandle(w);
  ConInputEvent e{};
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.character, 'y');
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.scan_code, 72);  // Up
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.character, 13);
  EXPECT_EQ(con_read_event(in, &e), 1);
  EXPECT_TRUE(con_input_ended(in));
  EXPECT_EQ(con_input_mode(in, &count), 1);  // a pipe has no console mode
  CloseHandle(r);
  con_stream_reset();
  con_use_virtual();
}

TEST(Win32TextSection, TextsLieBetweenTheMarkers) {
  const char* t = TXT("a stored text");
  EXPECT_GT(t, __start_lstext);
  EXPECT_LT(t, __stop_lstext);
  EXPECT_STREQ(text_unmask(t), "a stored text");
  // This array lies on the stack, outside the section, whatever its bytes are.
  char outside[] = "\x81xy";
  EXPECT_FALSE(stored::in_section(outside));
}

// The filter hands over the system's record and the 32-bit context.
void print_fault(const OsFault& f) {
  char line[160];
  wsprintfA(line, "code %08lX eip %08lX esp %08lX cs %04lX count %lu\r\n",
            static_cast<unsigned long>(f.code), static_cast<unsigned long>(f.eip),
            static_cast<unsigned long>(f.esp), static_cast<unsigned long>(f.seg_cs),
            static_cast<unsigned long>(f.info_count));
  os_write(os_std_handle(kOsStdErr), line, std::strlen(line));
  // The record's address and the context's eip come from separate structures and must agree; exit
  // code 3 says that they do, 4 that they don't.
  bool same = f.address == f.eip && f.esp != 0 && (f.eip >> 32) == 0;
  os_exit(same ? 3 : 4);
}

// Volatile keeps the compiler from working out the division in advance, so it faults at run time.
volatile int zero = 0;
__attribute__((noinline)) int divide(int a) { return a / zero; }

// A fault while the report is written ends the process with code 1.
void fault_again(const OsFault&) {
  volatile int r = divide(1);
  (void)r;
  // Reached only if the division did not fault; 5 keeps that apart from the expected 1.
  os_exit(5);
}

// The statement runs in a child process, so the handler and the exit never touch the test program
// itself.
TEST(Win32CrashDeathTest, DivisionByZeroReachesTheFilter) {
  EXPECT_EXIT(
      {
        os_set_fault_handler(print_fault);
        volatile int r = divide(5);
        (void)r;
      },
      testing::ExitedWithCode(3), "code C0000094 eip [0-9A-F]{8} esp [0-9A-F]{8} cs [0-9A-F]{4}");
}

// The raised exception enters the filter, which sets in_filter and calls the handler. Its division
// faults, and the vectored guard, which runs before any frame, sees the flag and exits with 1.
TEST(Win32CrashDeathTest, FaultInTheReportEndsWithCode1) {
  EXPECT_EXIT(
      {
        os_set_fault_handler(fault_again);
        os_raise_exception(0xE0000002);
      },
      testing::ExitedWithCode(1), "");
}

TEST(Win32CrashDeathTest, RaisedExceptionKeepsItsCode) {
  // RaiseException clears bit 28 of a code; this one has it clear already, so it arrives
  // unchanged.
  EXPECT_EXIT(
      {
        os_set_fault_handler(print_fault);
        os_raise_exception(0xE0001234);
      },
      testing::ExitedWithCode(3), "code E0001234 ");
}

}  // namespace
