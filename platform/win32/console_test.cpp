// Tests of the Windows back end's ways in and out: a pipe read by the key
// thread, standard handles missing at start, the console control handler,
// console calls that fail, Unicode cells and keys, the cursor hidden, and
// the console given back as it was found. The tests that need a process
// of their own start this test binary again (CreateProcess) on one disabled
// test, which only runs there.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/os.h"
#include "platform/win32/backend.h"

namespace {

// ---- the key thread ------------------------------------------------------------------

// Polls until an event is there (or 5 s have passed).
bool read_soon(Handle in, ConInputEvent* e) {
  for (int i = 0; i < 5000; ++i) {
    if (con_read_event(in, e) == 0) return true;
    Sleep(1);
  }
  return false;
}

class KeyThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&r_, &w_, nullptr, 0));
    con_use_terminal_fd(-1);
    con_stream_reset();
    con_stream_key_thread_always(true);
    in_ = reinterpret_cast<Handle>(r_);
  }
  void TearDown() override {
    con_stream_key_thread_always(false);
    if (w_) CloseHandle(w_);
    con_stream_reset();
    CloseHandle(r_);
    con_use_virtual();
  }
  void close_writer() {
    CloseHandle(w_);
    w_ = nullptr;
  }
  HANDLE r_ = nullptr;
  HANDLE w_ = nullptr;
  Handle in_ = 0;
};

// A pipe that cannot be peeked waits for its writer on the key thread: the
// program's polls come back at once, keys come when they are written, and
// the input ends once the writer has gone.
TEST_F(KeyThreadTest, PollsNeverWaitForTheWriter) {
  DWORD start = GetTickCount();
  uint32_t count = 9;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(con_pending_events(in_, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(con_input_ended(in_));
  }
  EXPECT_LT(GetTickCount() - start, 1000u);  // twenty polls, no wait among them
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(w_, "q\x1b[B", 4, &done, nullptr));
  ConInputEvent e{};
  ASSERT_TRUE(read_soon(in_, &e));
  EXPECT_EQ(e.key.character, 'q');
  ASSERT_TRUE(read_soon(in_, &e));
  EXPECT_EQ(e.key.scan_code, 80);  // Down
  EXPECT_FALSE(con_input_ended(in_));
  ASSERT_TRUE(WriteFile(w_, "\r", 1, &done, nullptr));
  close_writer();
  ASSERT_TRUE(read_soon(in_, &e));
  EXPECT_EQ(e.key.character, 13);
  bool ended = false;
  for (int i = 0; i < 5000 && !ended; ++i) {
    ended = con_input_ended(in_);
    Sleep(1);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(con_read_event(in_, &e), 1);
}

DWORD WINAPI write_keys(LPVOID p) {
  HANDLE w = static_cast<HANDLE>(p);
  for (int i = 0; i < 10000; ++i) {
    char c = static_cast<char>('0' + i % 10);
    DWORD done = 0;
    if (!WriteFile(w, &c, 1, &done, nullptr)) return 1;
  }
  CloseHandle(w);
  return 0;
}

// More keys than the pipe, the thread's ring and the event queue hold: the
// thread waits for room, and every key arrives, in order.
TEST_F(KeyThreadTest, ManyKeysArriveAllAndInOrder) {
  HANDLE writer = CreateThread(nullptr, 0, write_keys, w_, 0, nullptr);
  ASSERT_NE(writer, nullptr);
  w_ = nullptr;  // the writer closes it
  int n = 0;
  int wrong = 0;
  ConInputEvent e{};
  while (read_soon(in_, &e)) {
    if (e.key.character != '0' + n % 10) ++wrong;
    ++n;
  }
  WaitForSingleObject(writer, INFINITE);
  CloseHandle(writer);
  EXPECT_EQ(n, 10000);
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(con_input_ended(in_));
}

// ---- child processes --------------------------------------------------------------------

// The tests that need a console skip without one: under wine without a
// terminal the test binary has none, and scripts/build-windows.sh runs them
// once more in a pseudo-terminal.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    bool have = out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!have) GTEST_SKIP() << "no console";
  }
};

// This test binary started again on one (disabled) test, with its standard
// output and error into a pipe, or with no standard handles at all.
struct Child {
  PROCESS_INFORMATION pi{};
  HANDLE output = nullptr;  // read end of the child's standard output and error
  bool start(const char* test, bool no_std_handles, DWORD flags) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self +
                       "\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    HANDLE write_end = nullptr;
    if (!no_std_handles) {
      SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
      if (!CreatePipe(&output, &write_end, &sa, 0)) return false;
      SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
      si.hStdOutput = write_end;
      si.hStdError = write_end;
    }
    BOOL ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, !no_std_handles, flags, nullptr,
                             nullptr, &si, &pi);
    if (write_end) CloseHandle(write_end);
    return ok != FALSE;
  }
  std::string read_all() {
    std::string got;
    char buf[4096];
    DWORD n = 0;
    while (output && ReadFile(output, buf, sizeof buf, &n, nullptr) && n > 0) got.append(buf, n);
    return got;
  }
  // The exit code; -1 when the child took more than 60 s.
  int wait() {
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 99);
      return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
  ~Child() {
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    if (output) CloseHandle(output);
  }
};

// ---- standard handles missing at start --------------------------------------------------

// In the child: each standard handle was missing and now stands on "NUL", a
// character device that reads as its end at once. The exit code has one bit
// for each handle that is not so.
TEST(Win32StdHandlesChild, DISABLED_MissingOnesStandOnNul) {
  const OsStdHandle which[3] = {kOsStdIn, kOsStdOut, kOsStdErr};
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  int wrong = 0;
  for (int i = 0; i < 3; ++i) {
    HANDLE h = GetStdHandle(ids[i]);
    bool sound = win32_std_handle_missing(which[i]) && h != nullptr && h != INVALID_HANDLE_VALUE &&
                 os_std_handle(which[i]) == reinterpret_cast<Handle>(h) &&
                 os_file_type(os_std_handle(which[i])) == kOsFileChar;
    if (!sound) wrong |= 1 << i;
  }
  char byte = 0;
  if (os_read(os_std_handle(kOsStdIn), &byte, 1) != 0) wrong |= 8;
  if (os_write(os_std_handle(kOsStdOut), "x", 1) != 1) wrong |= 16;
  os_exit(wrong);
}

TEST(Win32StdHandles, MissingOnesAreOpenedOnNul) {
  Child child;
  ASSERT_TRUE(child.start("Win32StdHandlesChild.DISABLED_MissingOnesStandOnNul", true, 0));
  EXPECT_EQ(child.wait(), 0);
}

TEST(Win32StdHandles, PresentOnesAreKept) {
  for (OsStdHandle which : {kOsStdIn, kOsStdOut, kOsStdErr}) {
    SCOPED_TRACE(which);
    EXPECT_FALSE(win32_std_handle_missing(which));
  }
}

// ---- the console control handler ---------------------------------------------------------

std::atomic<unsigned> main_steps{0};

void print_line(const char* text) {
  os_write(os_std_handle(kOsStdOut), text, std::strlen(text));
  os_write(os_std_handle(kOsStdOut), "\r\n", 2);
}

void lock_taken() { print_line("lock taken"); }

// The main thread must stand still while the hooks run.
void hook_checks_main_stands() {
  unsigned before = main_steps.load();
  Sleep(200);
  print_line(main_steps.load() == before ? "hook: main held" : "hook: main went on");
}

// In the child: the console's way out installed, the lock and a hook in
// place, the main thread busy until Ctrl+C comes.
TEST(Win32ControlChild, DISABLED_WorksUntilInterrupted) {
  con_open_output();  // the console back end, with its control handler
  os_set_exit_lock(lock_taken);
  os_add_exit_hook(hook_checks_main_stands);
  print_line("ready");
  for (;;) {
    main_steps.fetch_add(1);
    Sleep(1);
  }
}

// Ctrl+C goes to every process of the console: this one lets it pass.
BOOL WINAPI let_pass(DWORD) { return TRUE; }

using Win32Control = ConsoleTest;

TEST_F(Win32Control, CtrlCTakesTheLockHoldsMainAndEndsWith130) {
  Child child;
  ASSERT_TRUE(child.start("Win32ControlChild.DISABLED_WorksUntilInterrupted", false, 0));
  // Its first line says that the handler is in place.
  std::string got;
  char c = 0;
  DWORD n = 0;
  while (got.find("ready") == std::string::npos && ReadFile(child.output, &c, 1, &n, nullptr) &&
         n == 1) {
    got += c;
  }
  ASSERT_NE(got.find("ready"), std::string::npos) << got;
  Sleep(100);
  SetConsoleCtrlHandler(let_pass, TRUE);
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  int code = child.wait();
  SetConsoleCtrlHandler(let_pass, FALSE);
  EXPECT_EQ(code, 130);
  got += child.read_all();
  size_t lock = got.find("lock taken");
  size_t held = got.find("hook: main held");
  EXPECT_NE(lock, std::string::npos) << got;
  EXPECT_NE(held, std::string::npos) << got;
  EXPECT_LT(lock, held) << got;
}

// ---- console calls that fail ---------------------------------------------------------------

// In the child: the screen is set up on the console, then drawn on through
// a handle that takes no writes; the exit code is 0 when the run went on.
// Read-only: a second buffer of the screen's size, opened for reading only
// (its size can be read, it takes no cells). Not a console: a file.
void draw_through(HANDLE h) {
  Handle console = con_open_output();
  if (con_is_virtual()) os_exit(7);  // it found no console
  ASSERT_EQ(con_set_buffer_size(console, ConCoord{80, 25}), 0);
  con_console_output_for_test(h);
  const ConChar line[5] = {'a', 'f', 't', 'e', 'r'};
  con_write_chars(console, line, 5, ConCoord{0, 0}, nullptr);
  con_write_chars(console, line, 5, ConCoord{0, 1}, nullptr);
  os_exit(0);
}

// A buffer of the size, opened for reading only.
HANDLE read_only_buffer(SHORT columns, SHORT rows) {
  HANDLE rw = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
  SMALL_RECT small = {0, 0, 9, 9};
  SetConsoleWindowInfo(rw, TRUE, &small);
  if (!SetConsoleScreenBufferSize(rw, COORD{columns, rows})) os_exit(8);
  HANDLE ro = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), rw, GetCurrentProcess(), &ro, GENERIC_READ, FALSE, 0)) {
    os_exit(9);
  }
  return ro;
}

TEST(Win32ConsoleFailChild, DISABLED_ReadOnlyBuffer) { draw_through(read_only_buffer(80, 25)); }

TEST(Win32ConsoleFailChild, DISABLED_SmallReadOnlyBuffer) {
  draw_through(read_only_buffer(40, 10));
}

TEST(Win32ConsoleFailChild, DISABLED_NoConsole) {
  char path[MAX_PATH];
  GetTempPathA(sizeof path, path);
  std::string name = std::string(path) + "listsync_w32_not_a_console.txt";
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  draw_through(file);
}

using Win32Console = ConsoleTest;

// A write that fails while the buffer still has the screen's size is
// reported once, with the system's reason, and the run goes on; when the
// buffer has another size, or cannot even be read, the run ends with exit
// code 1 and says why.
TEST_F(Win32Console, AFailedWriteIsReportedOnceAndEndsTheRunOnlyWhenTheScreenNoLongerFits) {
  const std::string said = "listsync: the console did not take a screen write: ";
  const struct {
    const char* child;
    int code;
    const char* stop;  // how the line ends
  } cases[] = {
      {"ReadOnlyBuffer", 0, ""},
      {"SmallReadOnlyBuffer", 1,
       "; the console's buffer has 40 by 10 cells, the screen needs 80 by 25 cells, so the run "
       "stops"},
      {"NoConsole", 1, "; the console's buffer can no longer be read, so the run stops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.child);
    Child child;
    ASSERT_TRUE(child.start((std::string("Win32ConsoleFailChild.DISABLED_") + c.child).c_str(),
                            false, 0));
    int code = child.wait();
    std::string got = child.read_all();
    EXPECT_EQ(code, c.code) << got;
    size_t at = got.find(said);
    ASSERT_NE(at, std::string::npos) << got;
    size_t end = got.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << got;
    EXPECT_GT(end, at + said.size()) << "no reason given: " << got;
    EXPECT_EQ(got.find(said, end), std::string::npos) << "reported twice: " << got;
    const std::string line = got.substr(at, end - at);
    if (*c.stop) {
      EXPECT_EQ(line.find(c.stop), line.size() - std::strlen(c.stop)) << line;
    } else {
      EXPECT_EQ(line.find("so the run stops"), std::string::npos) << line;
    }
  }
}

// ---- Unicode, the cursor and the way out ------------------------------------------------

HANDLE console_out() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The text of a row of the console (its first n cells).
std::string console_row(HANDLE out, int y, int n) {
  std::string text(static_cast<size_t>(n), ' ');
  DWORD got = 0;
  ReadConsoleOutputCharacterA(out, &text[0], static_cast<DWORD>(n), COORD{0, static_cast<SHORT>(y)},
                              &got);
  text.resize(got);
  return text;
}

// In the child: a screen of 80 by 25 on the console, a row of ASCII and a
// row of a Unicode character, a wide one (both its halves) and a code page
// byte; then the way out (the exit hooks) gives the console back.
TEST(Win32ConsoleGiveBackChild, DISABLED_DrawsAScreen) {
  Handle console = con_open_output();
  if (con_is_virtual()) os_exit(7);
  con_set_buffer_size(console, ConCoord{80, 25});
  const ConChar ascii[6] = {'s', 'c', 'r', 'e', 'e', 'n'};
  con_write_chars(console, ascii, 6, ConCoord{0, 0}, nullptr);
  const ConChar unicode[4] = {kConCharUnicode | 0xE4, kConCharUnicode | kConCharWide | 0x4E2D,
                              kConCharWideRight, 0xB1};
  con_write_chars(console, unicode, 4, ConCoord{0, 1}, nullptr);
  // What the console holds reads back as it was drawn.
  ConChar back[4] = {};
  con_read_chars(console, back, 4, ConCoord{0, 1}, nullptr);
  os_exit(std::memcmp(back, unicode, sizeof back) == 0 ? 0 : 6);
}

// A console of 80 by 60 cells with three rows of history above its cursor
// and a cursor of half a cell: after a run that drew its screen of 80 by 25
// the buffer is 80 by 60 again, the history stands above the screen, the
// screen's cells are the Unicode characters drawn (a wide one as a leading
// and a trailing cell), the cursor is at the start of the row below the
// screen with its shape, and the window has its height, over the cursor.
TEST_F(Win32Console, TheConsoleIsGivenBackAsItWasFoundWithTheScreenBelowItsHistory) {
  HANDLE out = console_out();
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO before;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &before));
  CONSOLE_CURSOR_INFO cursor_before;
  ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor_before));
  SMALL_RECT window = {0, 0, 79, 19};
  SetConsoleWindowInfo(out, TRUE, &window);
  ASSERT_TRUE(SetConsoleScreenBufferSize(out, COORD{80, 60}));
  DWORD done = 0;
  FillConsoleOutputCharacterA(out, ' ', 80 * 60, COORD{0, 0}, &done);
  for (SHORT y = 0; y < 3; ++y) {
    const std::string line = "history " + std::to_string(y);
    WriteConsoleOutputCharacterA(out, line.c_str(), static_cast<DWORD>(line.size()), COORD{0, y},
                                 &done);
  }
  SetConsoleCursorPosition(out, COORD{0, 3});
  CONSOLE_CURSOR_INFO half = {50, TRUE};
  SetConsoleCursorInfo(out, &half);

  Child child;
  ASSERT_TRUE(child.start("Win32ConsoleGiveBackChild.DISABLED_DrawsAScreen", false, 0));
  EXPECT_EQ(child.wait(), 0) << child.read_all();

  CONSOLE_SCREEN_BUFFER_INFO after;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &after));
  EXPECT_EQ(after.dwSize.X, 80);
  EXPECT_EQ(after.dwSize.Y, 60);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(console_row(out, y, 9), "history " + std::to_string(y));
  EXPECT_EQ(console_row(out, 3, 7), "screen ");
  CHAR_INFO cells[4];
  SMALL_RECT row = {0, 4, 3, 4};
  ASSERT_TRUE(ReadConsoleOutputW(out, cells, COORD{4, 1}, COORD{0, 0}, &row));
  EXPECT_EQ(cells[0].Char.UnicodeChar, 0xE4);
  EXPECT_EQ(cells[1].Char.UnicodeChar, 0x4E2D);
  EXPECT_TRUE(cells[1].Attributes & COMMON_LVB_LEADING_BYTE);
  EXPECT_EQ(cells[2].Char.UnicodeChar, 0x4E2D);
  EXPECT_TRUE(cells[2].Attributes & COMMON_LVB_TRAILING_BYTE);
  EXPECT_EQ(cells[3].Char.UnicodeChar, 0x2592);  // the code page byte 177
  EXPECT_EQ(after.dwCursorPosition.X, 0);
  EXPECT_EQ(after.dwCursorPosition.Y, 3 + 25);
  EXPECT_EQ(after.srWindow.Bottom - after.srWindow.Top + 1, 20);
  EXPECT_EQ(after.srWindow.Bottom, 3 + 25);
  CONSOLE_CURSOR_INFO cursor_after;
  ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor_after));
  EXPECT_EQ(cursor_after.dwSize, 50u);
  EXPECT_TRUE(cursor_after.bVisible);

  SetConsoleCursorInfo(out, &cursor_before);
  SMALL_RECT small = {0, 0, 9, 9};
  SetConsoleWindowInfo(out, TRUE, &small);
  SetConsoleScreenBufferSize(out, before.dwSize);
  SetConsoleWindowInfo(out, TRUE, &before.srWindow);
  CloseHandle(out);
}

// In the child: the cursor shown as a block and then hidden; the console
// must keep the block's size (a console told a new size with the hiding
// leaves the old cursor drawn). Exit code 0 when it did.
TEST(Win32ConsoleCursorChild, DISABLED_HidesTheCursor) {
  Handle console = con_open_output();
  if (con_is_virtual()) os_exit(7);
  const ConCursorInfo block{100, true};
  con_set_cursor_info(console, &block);
  const ConCursorInfo hidden{1, false};
  con_set_cursor_info(console, &hidden);
  CONSOLE_CURSOR_INFO ci;
  HANDLE out = console_out();
  if (!GetConsoleCursorInfo(out, &ci)) os_exit(8);
  ConCursorInfo front{};
  con_cursor_info(console, &front);
  // The program's own view is the hidden cursor it asked for.
  os_exit(ci.dwSize == 100 && !ci.bVisible && front.size == 1 && !front.visible ? 0 : 1);
}

TEST_F(Win32Console, AHiddenCursorKeepsItsSize) {
  Child child;
  ASSERT_TRUE(child.start("Win32ConsoleCursorChild.DISABLED_HidesTheCursor", false, 0));
  EXPECT_EQ(child.wait(), 0) << child.read_all();
}

INPUT_RECORD key_record(bool down, WCHAR ch, WORD scan) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualScanCode = scan;
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  return r;
}

// Key records as the console makes them: ä as its code point and its code
// page 437 byte, € as its code point alone (the code page lacks it), an
// emoji typed as its two halves as one character on the second half's
// event (the first gives no key), ASCII as its byte.
TEST(Win32ConsoleKeys, KeysComeWithTheirUnicodeCharacters) {
  con_stream_reset();
  struct Case {
    const char* name;
    bool down;
    WCHAR ch;
    WORD scan;
    uint8_t character;
    uint32_t code_point;
    uint16_t scan_code;
  };
  const Case cases[] = {
      {"a umlaut", true, 0xE4, 40, 0x84, 0xE4, 40},
      {"its release", false, 0xE4, 40, 0x84, 0xE4, 40},
      {"euro", true, 0x20AC, 18, 0, 0x20AC, 18},
      {"the first half of an emoji", true, 0xD83D, 0, 0, 0, 0},
      {"its second half", true, 0xDE00, 0, 0, 0x1F600, 0},
      {"a second half alone", true, 0xDE00, 0, 0, 0, 0},
      {"ASCII", true, 'x', 45, 'x', 0, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const INPUT_RECORD r = key_record(c.down, c.ch, c.scan);
    const ConInputEvent e = con_console_event_for_test(&r);
    EXPECT_EQ(e.kind, kConKeyEvent);
    EXPECT_EQ(e.key.key_down, c.down);
    EXPECT_EQ(e.key.character, c.character);
    EXPECT_EQ(e.key.code_point, c.code_point);
    EXPECT_EQ(e.key.scan_code, c.scan_code);
  }
  con_stream_reset();
}

}  // namespace
