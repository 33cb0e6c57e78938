// The console on Windows: the output buffer "CONOUT$" drawn with the
// console's own cell calls, and the keyboard input of the standard input,
// either the console's own events (ReadConsoleInputW, with their scan codes,
// control-key state and Unicode character) or, when the standard input is a
// pipe or a file, bytes through the key decoder, as on POSIX.
//
// The console front (virtual_console.cpp) keeps the cells; this back end
// makes the console match: every changed run goes out, characters and
// attributes together, with one WriteConsoleOutputW call per row. The
// wide-character calls show every cell as the terminal back end does: a
// code page byte through code page 437, a Unicode cell as its character (a
// wide one over a leading and a trailing cell). A console call that fails
// is reported once on the error channel; the run goes on while the
// console's buffer still has the grid's size, and ends otherwise. When
// "CONOUT$" cannot be opened, or is no console buffer, the front keeps the
// console in memory.
//
// The console is given back as it was found at every way out: its buffer
// size with what stood above its cursor (the scroll-back), the screen that
// the run drew below that and the cursor under the screen, the window's
// size, the text attribute, the cursor's shape, the code pages and the
// input mode.
//
// Ctrl+C, Ctrl+Break and the console closing reach the console control
// handler, which the system runs on a thread of its own: it takes the
// screen's lock, holds the program's thread where it stands and leaves
// through the one exit path (os_exit), whose hooks restore the console.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/code_page.h"
#include "platform/console_backend.h"
#include "platform/key_decoder.h"
#include "platform/key_queue.h"
#include "platform/stored_text.h"
#include "platform/win32/backend.h"

namespace {

// The code page of the program's texts (code_page.h): the console shows
// and reads its bytes in it while the program runs.
constexpr UINT kTextCodePage = 437;

HANDLE out_handle = INVALID_HANDLE_VALUE;
// Set once a cell or the cleared buffer went to the console: the program's
// screen stands there; and once the cursor went below it at the way out.
std::atomic<bool> screen_drawn{false};
std::atomic<bool> left_below{false};

// What the program changed, given back at every way out.
struct Saved {
  bool output_cp_set;
  UINT output_cp;
  bool input_cp_set;
  UINT input_cp;
  bool cursor_set;
  CONSOLE_CURSOR_INFO cursor;
  bool mode_set;
  HANDLE mode_handle;
  DWORD mode;
  // The buffer as the program found it (size, window, cursor, text
  // attribute) and the rows above its cursor: history_rows rows of
  // buffer.dwSize.X cells, the cursor's own row among them when the cursor
  // stood inside it. Taken before anything is drawn, so that the way out
  // needs no memory of its own.
  bool buffer_set;
  CONSOLE_SCREEN_BUFFER_INFO buffer;
  CHAR_INFO* history;
  int history_rows;
};
Saved saved;
// The size of the cursor while it is shown: a hidden cursor keeps it, as
// a console that is told a new size with the hiding (wine's) leaves the old
// cursor drawn where it stood.
DWORD cursor_size_shown = 25;

COORD coord(ConCoord c) {
  COORD r;
  r.X = static_cast<SHORT>(c.x);
  r.Y = static_cast<SHORT>(c.y);
  return r;
}

// ---- leaving from any thread ---------------------------------------------------------

// The thread that set up the console: the program's main thread.
HANDLE program_thread = nullptr;
DWORD program_thread_id = 0;

void note_program_thread() {
  if (program_thread) return;
  HANDLE self = GetCurrentProcess();
  if (DuplicateHandle(self, GetCurrentThread(), self, &program_thread,
                      THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                      0)) {
    program_thread_id = GetCurrentThreadId();
  } else {
    program_thread = nullptr;
  }
}

// Ends the process with the code through the exit path. From a thread beside
// the program's own (the control handler's, the blink thread), the program's
// thread is first held where it stands, as a signal holds it on POSIX, so
// that the exit hooks never run while it goes on writing; an exit that it
// has begun already is left to finish with its own code.
[[noreturn]] void end_process(int code) {
  if (program_thread && GetCurrentThreadId() != program_thread_id &&
      SuspendThread(program_thread) != static_cast<DWORD>(-1)) {
    // SuspendThread only asks; reading the context waits until it holds.
    CONTEXT context;
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(program_thread, &context);
    if (os_exit_started()) {
      ResumeThread(program_thread);
      for (;;) Sleep(INFINITE);
    }
  }
  os_exit(code);
}

// ---- console failures ------------------------------------------------------------------

// One line for the error channel, cut at its end.
struct Message {
  char text[512];
  size_t len;
  void put(const char* t) { put_plain(text_unmask(t)); }
  void put_plain(const char* t) {
    for (; *t && len + 1 < sizeof text; ++t) text[len++] = *t;
  }
  void put_num(unsigned long v) {
    char digits[16];
    wsprintfA(digits, text_unmask(TXT("%lu")), v);
    put_plain(digits);
  }
  void put_size(ConCoord size) {
    put_num(static_cast<unsigned long>(size.x));
    put(TXT(" by "));
    put_num(static_cast<unsigned long>(size.y));
    put(TXT(" cells"));
  }
  // The system's reason for the error, as os_last_error_text words it.
  void put_reason(DWORD error) {
    SetLastError(error);
    put_plain(os_last_error_text());
  }
  void write_out() {
    if (len + 2 < sizeof text) {
      text[len++] = '\r';
      text[len++] = '\n';
    }
    Handle err = os_std_handle(kOsStdErr);
    if (err != kNoHandle) os_write(err, text, len);
  }
};

bool failure_reported = false;

// A console call failed with the error; the message is begun (what failed).
// The first failure is reported; the run goes on while the buffer still has
// the grid's size, since every cell that the program draws then has its own
// place on the console, which shows the cells as the grid holds them from
// the next write on. Otherwise the screen cannot be shown: the failure is
// reported (even after an earlier one) and the run ends with code 1.
void console_failed(Message& m, DWORD error) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool readable = GetConsoleScreenBufferInfo(out_handle, &info) != FALSE;
  bool fits = readable && info.dwSize.X == con_grid.width && info.dwSize.Y == con_grid.height;
  if (fits && failure_reported) return;
  failure_reported = true;
  m.put(TXT(": "));
  m.put_reason(error);
  if (!readable) {
    m.put(TXT("; the console's buffer can no longer be read, so the run stops"));
  } else if (!fits) {
    m.put(TXT("; the console's buffer has "));
    m.put_size(ConCoord{info.dwSize.X, info.dwSize.Y});
    m.put(TXT(", the screen needs "));
    m.put_size(ConCoord{con_grid.width, con_grid.height});
    m.put(TXT(", so the run stops"));
  }
  m.write_out();
  if (!fits) end_process(1);
}

// ---- output back end -------------------------------------------------------------

// The console cell of a grid cell: the character (a code page byte
// through code page 437, a Unicode character as itself) and, for a wide
// character, the flag of its leading cell. The right half of a wide
// character repeats the left half's character with the trailing flag (a
// blank when the cell before it holds no wide character).
CHAR_INFO console_cell(int i) {
  CHAR_INFO cell;
  ConChar c = con_grid.chars[i];
  WORD flags = 0;
  if (c == kConCharWideRight) {
    ConChar left = i % con_grid.width > 0 ? con_grid.chars[i - 1] : ConChar{' '};
    c = con_char_wide(left) ? left : ConChar{' '};
    flags = con_char_wide(left) ? COMMON_LVB_TRAILING_BYTE : 0;
  } else if (con_char_wide(c)) {
    flags = COMMON_LVB_LEADING_BYTE;
  }
  uint32_t cp = con_char_unicode(c) ? (c & kConCharCodeMask) : cp437_glyph(static_cast<uint8_t>(c));
  cell.Char.UnicodeChar = static_cast<WCHAR>(cp <= 0xFFFF ? cp : 0xFFFD);
  cell.Attributes = static_cast<WORD>((con_grid.attrs[i] & 0xFF) | flags);
  return cell;
}

// The grid cell of a console cell, as console_cell makes it, so that what
// the program reads back of the console is what the console shows.
void grid_cell(const CHAR_INFO& cell, ConChar* c, uint16_t* attr) {
  const WCHAR w = cell.Char.UnicodeChar;
  *attr = static_cast<uint16_t>(cell.Attributes & 0xFF);
  if (cell.Attributes & COMMON_LVB_TRAILING_BYTE) {
    *c = kConCharWideRight;
    return;
  }
  const bool wide = (cell.Attributes & COMMON_LVB_LEADING_BYTE) != 0;
  const int byte = w < 0x80 ? w : cp437_from_unicode(w);
  if (!wide && byte >= 0) {
    *c = static_cast<ConChar>(byte);
  } else {
    *c = kConCharUnicode | (wide ? kConCharWide : 0) | w;
  }
}

// Rows of the buffer are read and written in pieces that every console
// takes (a call moves at most some 32 KiB).
int rows_per_call(int width) { return width > 0 && 8192 / width > 0 ? 8192 / width : 1; }

SMALL_RECT rows_rect(int first, int rows, int width) {
  return SMALL_RECT{0, static_cast<SHORT>(first), static_cast<SHORT>(width - 1),
                    static_cast<SHORT>(first + rows - 1)};
}

// Reads count rows from row first of a buffer width cells wide into dst.
// Rows that cannot be read are blanks in the attribute that was found.
void read_rows(int first, int count, int width, CHAR_INFO* dst) {
  for (int done = 0; done < count; done += rows_per_call(width)) {
    const int rows = count - done < rows_per_call(width) ? count - done : rows_per_call(width);
    CHAR_INFO* part = dst + static_cast<size_t>(done) * static_cast<size_t>(width);
    COORD size = {static_cast<SHORT>(width), static_cast<SHORT>(rows)};
    SMALL_RECT rect = rows_rect(first + done, rows, width);
    if (!ReadConsoleOutputW(out_handle, part, size, COORD{0, 0}, &rect)) {
      for (int k = 0; k < width * rows; ++k) {
        part[k].Char.UnicodeChar = L' ';
        part[k].Attributes = saved.buffer.wAttributes;
      }
    }
  }
}

// Writes count rows of width cells from src to the buffer from row first.
void write_rows(int first, int count, int width, const CHAR_INFO* src) {
  for (int done = 0; done < count; done += rows_per_call(width)) {
    const int rows = count - done < rows_per_call(width) ? count - done : rows_per_call(width);
    COORD size = {static_cast<SHORT>(width), static_cast<SHORT>(rows)};
    SMALL_RECT rect = rows_rect(first + done, rows, width);
    WriteConsoleOutputW(out_handle, src + static_cast<size_t>(done) * static_cast<size_t>(width),
                        size, COORD{0, 0}, &rect);
  }
}

// Characters and attributes go out together, one WriteConsoleOutputW call
// per row of the run: a console that redraws a terminal after every call
// (wine's, in a pseudo-terminal) would otherwise draw a run of characters
// with the colours it last used rather than the cells' own.
void show_run(ConCoord at, int n) {
  screen_drawn.store(true);
  static CHAR_INFO cells[kConMaxColumns];
  int first = at.y * con_grid.width + at.x;
  int i = first;
  while (i < first + n) {
    int x = i % con_grid.width;
    int y = i / con_grid.width;
    int len = con_grid.width - x;
    if (len > first + n - i) len = first + n - i;
    for (int k = 0; k < len; ++k) cells[k] = console_cell(i + k);
    COORD size = {static_cast<SHORT>(len), 1};
    COORD origin = {0, 0};
    SMALL_RECT rect = {static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + len - 1),
                       static_cast<SHORT>(y)};
    if (!WriteConsoleOutputW(out_handle, cells, size, origin, &rect)) {
      DWORD error = GetLastError();
      Message m{};
      m.put(TXT("listsync: the console did not take a screen write"));
      console_failed(m, error);
    }
    i += len;
  }
}

// A resize call that failed: reported as console_failed says.
void resize_failed(const char* what, ConCoord size) {
  DWORD error = GetLastError();
  Message m{};
  m.put(what);
  m.put_size(size);
  console_failed(m, error);
}

// The window must fit inside the buffer: it is shrunk first, then the
// buffer sized, then the window spread over as much of it as the console
// allows. The new buffer is cleared to match the front's grid.
void set_buffer_size(ConCoord size) {
  screen_drawn.store(true);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out_handle, &info)) {
    SMALL_RECT w = info.srWindow;
    SHORT width = static_cast<SHORT>(w.Right - w.Left + 1);
    SHORT height = static_cast<SHORT>(w.Bottom - w.Top + 1);
    if (width > size.x) width = static_cast<SHORT>(size.x);
    if (height > size.y) height = static_cast<SHORT>(size.y);
    SMALL_RECT small = {0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    if (!SetConsoleWindowInfo(out_handle, TRUE, &small)) {
      resize_failed(TXT("listsync: the console window could not be made "), ConCoord{width, height});
    }
  }
  if (!SetConsoleScreenBufferSize(out_handle, coord(size))) {
    resize_failed(TXT("listsync: the console buffer could not be set to "), size);
  }
  COORD largest = GetLargestConsoleWindowSize(out_handle);
  SHORT right = static_cast<SHORT>((largest.X > 0 && largest.X < size.x ? largest.X : size.x) - 1);
  SHORT bottom = static_cast<SHORT>((largest.Y > 0 && largest.Y < size.y ? largest.Y : size.y) - 1);
  SMALL_RECT whole = {0, 0, right, bottom};
  if (!SetConsoleWindowInfo(out_handle, TRUE, &whole)) {
    resize_failed(TXT("listsync: the console window could not be made "),
                  ConCoord{right + 1, bottom + 1});
  }
  DWORD cells = static_cast<DWORD>(size.x) * static_cast<DWORD>(size.y);
  DWORD done = 0;
  COORD origin = {0, 0};
  if (!FillConsoleOutputCharacterA(out_handle, ' ', cells, origin, &done) ||
      !FillConsoleOutputAttribute(out_handle, 7, cells, origin, &done)) {
    resize_failed(TXT("listsync: the console buffer could not be cleared to "), size);
  }
}

void set_cursor_position(ConCoord at) { SetConsoleCursorPosition(out_handle, coord(at)); }

// A hidden cursor keeps the size it was shown with (cursor_size_shown):
// its size is of no account while it is hidden.
void set_cursor_info(const ConCursorInfo& info) {
  if (info.visible) cursor_size_shown = static_cast<DWORD>(info.size);
  CONSOLE_CURSOR_INFO ci;
  ci.dwSize = cursor_size_shown;
  ci.bVisible = info.visible ? TRUE : FALSE;
  SetConsoleCursorInfo(out_handle, &ci);
}

ConCoord largest_window() {
  COORD c = GetLargestConsoleWindowSize(out_handle);
  return ConCoord{c.X, c.Y};
}

const ConOutputBackend console_output = {show_run, set_buffer_size, set_cursor_position,
                                         set_cursor_info, largest_window};

// Takes the console's buffer, cursor and contents into the grid, so that
// what the program reads back (the screen it saves) is what the console
// shows.
void load_grid(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  con_grid.cursor = ConCoord{0, 0};
  con_grid_reset(info.dwSize.X, info.dwSize.Y);
  COORD largest = GetLargestConsoleWindowSize(out_handle);
  con_grid.largest = ConCoord{largest.X > 0 ? largest.X : info.dwSize.X,
                              largest.Y > 0 ? largest.Y : info.dwSize.Y};
  con_grid.window = ConRect{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                            info.srWindow.Bottom};
  if (info.dwCursorPosition.X < con_grid.width && info.dwCursorPosition.Y < con_grid.height) {
    con_grid.cursor = ConCoord{info.dwCursorPosition.X, info.dwCursorPosition.Y};
  }
  con_grid.text_attribute = info.wAttributes;
  CONSOLE_CURSOR_INFO ci;
  if (GetConsoleCursorInfo(out_handle, &ci)) {
    con_grid.cursor_info = ConCursorInfo{static_cast<int>(ci.dwSize), ci.bVisible != FALSE};
  } else {
    con_grid.cursor_info = ConCursorInfo{25, true};
  }
  // The console's cells as grid cells, a row at a time.
  static CHAR_INFO row[kConMaxColumns];
  for (int y = 0; y < con_grid.height; ++y) {
    read_rows(y, 1, con_grid.width, row);
    for (int x = 0; x < con_grid.width; ++x) {
      const int i = y * con_grid.width + x;
      grid_cell(row[x], &con_grid.chars[i], &con_grid.attrs[i]);
    }
  }
}

// Keeps the buffer as it is found, before anything is drawn: its state, and
// the rows above the cursor (with the cursor's row when the cursor stands
// inside it), which the way out puts back above the screen. When there is
// no memory for those rows the way out gives back the size alone.
void buffer_keep(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  if (saved.buffer_set) return;
  saved.buffer_set = true;
  saved.buffer = info;
  const int width = info.dwSize.X;
  int rows = info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0);
  if (rows > info.dwSize.Y) rows = info.dwSize.Y;
  saved.history = nullptr;
  saved.history_rows = 0;
  if (rows <= 0 || width <= 0) return;
  const SIZE_T bytes = static_cast<SIZE_T>(rows) * static_cast<SIZE_T>(width) * sizeof(CHAR_INFO);
  saved.history = static_cast<CHAR_INFO*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (saved.history == nullptr) return;
  saved.history_rows = rows;
  read_rows(0, rows, width, saved.history);
}

// ---- every way out -----------------------------------------------------------------

// The cursor to column 1 below the screen (the grid's rows at the top of
// the buffer): on the row under it when the buffer has one, else on its
// last row after a line feed, which moves the screen up by one. For a
// console whose buffer cannot be given back.
void cursor_below() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_handle, &info)) return;
  if (con_grid.height < info.dwSize.Y) {
    SetConsoleCursorPosition(out_handle, COORD{0, static_cast<SHORT>(con_grid.height)});
    return;
  }
  SetConsoleCursorPosition(out_handle, COORD{0, static_cast<SHORT>(info.dwSize.Y - 1)});
  const char line_feed = '\n';
  DWORD done = 0;
  WriteConsoleA(out_handle, &line_feed, 1, &done, nullptr);
}

// Blanks count cells from at in the attribute that was found.
void blank_cells(COORD at, DWORD count) {
  DWORD done = 0;
  FillConsoleOutputCharacterW(out_handle, L' ', count, at, &done);
  FillConsoleOutputAttribute(out_handle, saved.buffer.wAttributes, count, at, &done);
}

// Gives the buffer back as it was found, as a terminal shows a program's
// screen when it is done: the buffer's size; from its top the rows that
// stood above the cursor (as many of the last ones as leave room), then
// the rows of the screen as the run left them, then the cursor at the start
// of the row below; a buffer too short for screen and cursor row loses the
// screen's top rows. The window keeps the size it had and shows the cursor's
// row at its bottom (or the buffer's top rows); the text attribute is the
// one found. Only calls that take no memory: a way out may run while the
// program's thread is held anywhere. False when the size cannot be given
// back.
bool buffer_give_back() {
  CONSOLE_SCREEN_BUFFER_INFO now;
  if (!GetConsoleScreenBufferInfo(out_handle, &now)) return false;
  const CONSOLE_SCREEN_BUFFER_INFO& found = saved.buffer;
  const int width = found.dwSize.X;
  const int height = found.dwSize.Y;
  const int screen_width = now.dwSize.X < width ? now.dwSize.X : width;
  const int screen_rows =
      now.dwSize.Y < height - 1 ? now.dwSize.Y : (height > 1 ? height - 1 : height);
  const int room = height - 1 - screen_rows;
  const int history = saved.history_rows < room ? saved.history_rows : (room > 0 ? room : 0);
  const int cursor_row = history + screen_rows < height ? history + screen_rows : height - 1;
  // The screen's rows that stay, moved to stand below the history: before
  // the buffer shrinks when it gets shorter, after it grows otherwise.
  const SMALL_RECT screen = {0, static_cast<SHORT>(now.dwSize.Y - screen_rows),
                             static_cast<SHORT>(screen_width - 1),
                             static_cast<SHORT>(now.dwSize.Y - 1)};
  const COORD screen_to = {0, static_cast<SHORT>(history)};
  CHAR_INFO fill;
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = found.wAttributes;
  const bool shorter = height < now.dwSize.Y;
  if (shorter) ScrollConsoleScreenBufferW(out_handle, &screen, nullptr, screen_to, &fill);
  // The window must fit into the buffer while it changes its size.
  const int window_width = now.srWindow.Right - now.srWindow.Left + 1;
  const int window_height = now.srWindow.Bottom - now.srWindow.Top + 1;
  const SMALL_RECT small = {0, 0, static_cast<SHORT>((window_width < width ? window_width : width) - 1),
                            static_cast<SHORT>((window_height < height ? window_height : height) - 1)};
  SetConsoleWindowInfo(out_handle, TRUE, &small);
  if (!SetConsoleScreenBufferSize(out_handle, found.dwSize)) return false;
  if (!shorter) ScrollConsoleScreenBufferW(out_handle, &screen, nullptr, screen_to, &fill);
  if (history > 0) {
    const CHAR_INFO* rows = saved.history + static_cast<size_t>(saved.history_rows - history) *
                                                static_cast<size_t>(width);
    write_rows(0, history, width, rows);
  }
  if (screen_width < width) {
    for (int y = history; y < history + screen_rows; ++y) {
      blank_cells(COORD{static_cast<SHORT>(screen_width), static_cast<SHORT>(y)},
                  static_cast<DWORD>(width - screen_width));
    }
  }
  blank_cells(COORD{0, static_cast<SHORT>(cursor_row)},
              static_cast<DWORD>(width) * static_cast<DWORD>(height - cursor_row));
  // The window of the size found, over the cursor's row.
  COORD largest = GetLargestConsoleWindowSize(out_handle);
  int show_width = found.srWindow.Right - found.srWindow.Left + 1;
  int show_height = found.srWindow.Bottom - found.srWindow.Top + 1;
  if (largest.X > 0 && show_width > largest.X) show_width = largest.X;
  if (largest.Y > 0 && show_height > largest.Y) show_height = largest.Y;
  if (show_width > width) show_width = width;
  if (show_height > height) show_height = height;
  int top = cursor_row - show_height + 1;
  if (top < 0) top = 0;
  int left = found.srWindow.Left;
  if (left > width - show_width) left = width - show_width;
  if (left < 0) left = 0;
  const SMALL_RECT window = {static_cast<SHORT>(left), static_cast<SHORT>(top),
                             static_cast<SHORT>(left + show_width - 1),
                             static_cast<SHORT>(top + show_height - 1)};
  SetConsoleWindowInfo(out_handle, TRUE, &window);
  SetConsoleTextAttribute(out_handle, found.wAttributes);
  SetConsoleCursorPosition(out_handle, COORD{0, static_cast<SHORT>(cursor_row)});
  return true;
}

// Gives the console back its modes, cursor, code pages and buffer, with the
// screen above the cursor, once: a later call writes nothing more.
void restore_now() {
  if (left_below.load()) return;
  if (saved.mode_set) SetConsoleMode(saved.mode_handle, saved.mode);
  if (out_handle != INVALID_HANDLE_VALUE) {
    if (saved.cursor_set) SetConsoleCursorInfo(out_handle, &saved.cursor);
  }
  if (saved.output_cp_set) SetConsoleOutputCP(saved.output_cp);
  if (saved.input_cp_set) SetConsoleCP(saved.input_cp);
  if (out_handle != INVALID_HANDLE_VALUE && screen_drawn.load() && !left_below.exchange(true)) {
    if (!saved.buffer_set || !buffer_give_back()) cursor_below();
  }
}

// Ctrl+C and Ctrl+Break with processed input, the console closing, the
// user logging off and the system shutting down, each with the exit code of
// its POSIX counterpart: 130 for an interrupt (SIGINT), 129 for the console
// gone (SIGHUP), 143 for the end of the session (SIGTERM). Runs on a thread
// of its own and never returns: once it holds the screen's lock no thread
// draws, and the exit hooks give the console back its modes.
BOOL WINAPI on_control(DWORD event) {
  int code = 0;
  OsStopCause cause = kOsStopNone;
  switch (event) {
    case CTRL_C_EVENT: code = 130, cause = kOsStopInterrupt; break;
    case CTRL_BREAK_EVENT: code = 130, cause = kOsStopQuit; break;
    case CTRL_CLOSE_EVENT: code = 129, cause = kOsStopHangUp; break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: code = 143, cause = kOsStopTerminate; break;
    default: return FALSE;
  }
  os_take_exit_lock();
  // The exit hooks (the stop line of the output file among them) read why.
  os_set_stop_cause(cause);
  end_process(code);
}

void install_way_out() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  note_program_thread();
  os_add_exit_hook(con_terminal_restore);
  SetConsoleCtrlHandler(on_control, TRUE);
}

// ---- input --------------------------------------------------------------------------

// A pipe that cannot be peeked (wine's pipes from a POSIX shell, and pipes
// of other kinds that refuse it) is read on a key thread of its own with
// plain ReadFile calls, which wait for the writer, into a ring of bytes that
// the program's polls empty without waiting.
constexpr int kRingMax = 4096;
struct KeyThread {
  std::mutex lock;
  std::condition_variable room;  // the ring has room again, or it is abandoned
  std::condition_variable data;  // bytes came, or the input ended
  HANDLE handle;
  uint8_t ring[kRingMax];
  int head;
  int count;
  bool ended;      // the thread has met the end of the input
  bool running;
  bool abandoned;  // the input was reset: whoever comes last frees it
};

struct StreamInput {
  bool ready;
  HANDLE handle;
  bool console;  // the console's own events; otherwise bytes
  bool pipe;
  KeyThread* key_thread;  // reading the pipe, when it cannot be peeked
  KeyDecoder decoder;
  KeyQueue queue;
  bool ended;
  WCHAR high_surrogate;  // the first half of a character typed as two events
};
StreamInput input;
bool key_thread_always = false;

// True when a read delivered bytes (ERROR_MORE_DATA: a message pipe with
// more of its message did). Anything else ends the input: the end of the
// file and a pipe whose writer has gone are what is meant, and a read that
// fails otherwise would only fail again.
bool read_delivered(BOOL ok, DWORD got) {
  return got > 0 && (ok || GetLastError() == ERROR_MORE_DATA);
}

DWORD WINAPI key_thread_main(LPVOID p) {
  KeyThread* t = static_cast<KeyThread*>(p);
  for (;;) {
    uint8_t chunk[256];
    DWORD got = 0;
    BOOL ok = ReadFile(t->handle, chunk, sizeof chunk, &got, nullptr);
    bool delivered = read_delivered(ok, got);
    std::unique_lock<std::mutex> hold(t->lock);
    if (!delivered) {
      t->ended = true;
      t->data.notify_all();
      break;
    }
    for (DWORD i = 0; i < got; ++i) {
      t->room.wait(hold, [t] { return t->count < kRingMax || t->abandoned; });
      if (t->abandoned) break;
      t->ring[(t->head + t->count) % kRingMax] = chunk[i];
      ++t->count;
      t->data.notify_all();
    }
    if (t->abandoned) break;
  }
  bool free_it = false;
  {
    std::lock_guard<std::mutex> hold(t->lock);
    t->running = false;
    free_it = t->abandoned;
  }
  if (free_it) delete t;
  return 0;
}

// Starts the key thread on the input's pipe; false when none can be started.
bool key_thread_start() {
  KeyThread* t = new KeyThread();
  t->handle = input.handle;
  t->running = true;
  HANDLE h = CreateThread(nullptr, 0, key_thread_main, t, 0, nullptr);
  if (h == nullptr) {
    delete t;
    return false;
  }
  CloseHandle(h);
  input.key_thread = t;
  return true;
}

void key_thread_abandon(KeyThread* t) {
  bool free_it = false;
  {
    std::lock_guard<std::mutex> hold(t->lock);
    t->abandoned = true;
    free_it = !t->running;
  }
  t->room.notify_all();
  if (free_it) delete t;
}

void stream_init(Handle h) {
  HANDLE sh = reinterpret_cast<HANDLE>(h);
  if (input.ready && input.handle == sh) return;
  if (input.key_thread) key_thread_abandon(input.key_thread);
  input = StreamInput{};
  input.ready = true;
  input.handle = sh;
  DWORD mode = 0;
  input.console = sh != nullptr && sh != INVALID_HANDLE_VALUE && GetConsoleMode(sh, &mode);
  input.pipe = !input.console && GetFileType(sh) == FILE_TYPE_PIPE;
  key_decode_reset(input.decoder, false);
  if (input.console && !saved.input_cp_set) {
    saved.input_cp = GetConsoleCP();
    saved.input_cp_set = SetConsoleCP(kTextCodePage) != FALSE;
    install_way_out();
  }
}

// The event of a console input record. A key's character comes as
// Unicode: ASCII as it is, anything else as its code point with its code
// page 437 byte (0 where the code page lacks it), as the key decoder gives
// typed UTF-8. A character beyond the Basic Multilingual Plane arrives as
// two key-down events, its halves: the first gives no key, the second the
// whole character.
ConInputEvent from_record(const INPUT_RECORD& r) {
  ConInputEvent e{};
  e.kind = r.EventType;
  if (r.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    e.key.key_down = k.bKeyDown != FALSE;
    e.key.repeat = k.wRepeatCount;
    e.key.virtual_key = k.wVirtualKeyCode;
    e.key.scan_code = k.wVirtualScanCode;
    e.key.control_state = k.dwControlKeyState;
    uint32_t cp = k.uChar.UnicodeChar;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (e.key.key_down) input.high_surrogate = static_cast<WCHAR>(cp);
      cp = 0;
      e.key.scan_code = 0;
      e.key.virtual_key = 0;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      const uint32_t high = input.high_surrogate;
      if (e.key.key_down) input.high_surrogate = 0;
      cp = high != 0 && e.key.key_down ? 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00) : 0;
      e.key.scan_code = 0;
      e.key.virtual_key = 0;
    }
    if (cp >= 0x80) {
      const int byte = cp437_from_unicode(cp);
      e.key.character = static_cast<uint8_t>(byte > 0 ? byte : 0);
      e.key.code_point = cp;
    } else {
      e.key.character = static_cast<uint8_t>(cp);
    }
  } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    e.size = ConCoord{r.Event.WindowBufferSizeEvent.dwSize.X,
                      r.Event.WindowBufferSizeEvent.dwSize.Y};
  }
  return e;
}

// The console's next event, when one is ready, without waiting. One at a
// time: what the program does not read stays in the console's own queue,
// so the keys typed after the one that ends the run reach whatever reads
// the console next (the shell).
void console_fill() {
  DWORD ready = 0;
  if (!GetNumberOfConsoleInputEvents(input.handle, &ready) || ready == 0) return;
  INPUT_RECORD record;
  DWORD got = 0;
  if (!ReadConsoleInputW(input.handle, &record, 1, &got) || got != 1) return;
  key_queue_push(input.queue, from_record(record));
}

void end_of_bytes() {
  input.ended = true;
  key_queue_flush(input.queue, input.decoder);
}

// Decodes what the key thread has read, without waiting for more.
void key_thread_take() {
  KeyThread* t = input.key_thread;
  uint8_t bytes[256];
  int n = 0;
  bool ended = false;
  {
    std::lock_guard<std::mutex> hold(t->lock);
    while (n < static_cast<int>(sizeof bytes) && t->count > 0) {
      bytes[n++] = t->ring[t->head];
      t->head = (t->head + 1) % kRingMax;
      --t->count;
    }
    ended = t->ended && t->count == 0;
  }
  t->room.notify_all();
  key_queue_decode(input.queue, input.decoder, bytes, static_cast<size_t>(n));
  if (ended) end_of_bytes();
}

// Bytes of a pipe or a file. A pipe is read only as far as it holds bytes
// (PeekNamedPipe), so nothing waits for a writer that is slow; a pipe that
// cannot be peeked is read by the key thread. A pipe whose writer has gone,
// and the end of a file, end the input.
void bytes_fill() {
  while (input.queue.count == 0 && !input.ended) {
    if (input.key_thread) {
      key_thread_take();
      return;
    }
    DWORD want = 64;
    if (input.pipe) {
      DWORD avail = 0;
      if (!key_thread_always &&
          PeekNamedPipe(input.handle, nullptr, 0, nullptr, &avail, nullptr)) {
        if (avail == 0) return;
        if (avail < want) want = avail;
      } else if (!key_thread_always && GetLastError() == ERROR_BROKEN_PIPE) {
        end_of_bytes();
        return;
      } else {
        // Peeking is not supported: the key thread reads from here on. Only
        // when no thread can be started is the pipe read here, waiting.
        if (!key_thread_start()) input.pipe = false;
        continue;
      }
    }
    uint8_t bytes[64];
    DWORD got = 0;
    BOOL ok = ReadFile(input.handle, bytes, want, &got, nullptr);
    if (!read_delivered(ok, got)) {
      end_of_bytes();
      return;
    }
    key_queue_decode(input.queue, input.decoder, bytes, got);
  }
}

void stream_fill() {
  if (input.console) {
    if (input.queue.count == 0) console_fill();
  } else {
    bytes_fill();
  }
}

int stream_mode(Handle in, uint32_t* mode) {
  stream_init(in);
  if (!input.console) return 1;  // not a console: it has no mode
  DWORD m = 0;
  if (!GetConsoleMode(input.handle, &m)) return 1;
  *mode = m;
  return 0;
}

// The mode bits of the interface are the system's.
int stream_set_mode(Handle in, uint32_t mode) {
  stream_init(in);
  if (!input.console) return 1;
  if (!saved.mode_set) {
    DWORD old = 0;
    if (GetConsoleMode(input.handle, &old)) {
      saved.mode = old;
      saved.mode_handle = input.handle;
      saved.mode_set = true;
    }
    install_way_out();
  }
  return SetConsoleMode(input.handle, mode) ? 0 : 1;
}

// The console's input never ends; a pipe or file ends with its bytes.
bool stream_ended(Handle in) {
  stream_init(in);
  if (input.console) return false;
  if (input.queue.count == 0) stream_fill();
  return input.ended && input.queue.count == 0;
}

// Blocks until input waits or the time is up: on the console's input handle,
// which is signalled while it holds events; for a pipe on the key thread's
// bytes (a pipe that could be peeked is handed to the key thread for it, as
// nothing else waits for a pipe's bytes). A file never makes anyone wait.
int stream_wait(Handle in, int timeout_ms) {
  stream_init(in);
  if (input.queue.count > 0 || input.ended) return 0;
  const DWORD ms = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  if (input.console) {
    WaitForSingleObject(input.handle, ms);
    return 0;
  }
  if (input.pipe && input.key_thread == nullptr && !key_thread_start()) return 1;
  KeyThread* t = input.key_thread;
  if (t == nullptr) return 0;
  std::unique_lock<std::mutex> hold(t->lock);
  auto ready = [t] { return t->count > 0 || t->ended; };
  if (timeout_ms < 0) {
    t->data.wait(hold, ready);
  } else {
    t->data.wait_for(hold, std::chrono::milliseconds(timeout_ms), ready);
  }
  return 0;
}

const ConInputBackend stream_input = {stream_mode, stream_set_mode, stream_queue_pending,
                                      stream_queue_read, stream_ended, stream_wait};

}  // namespace

// The queue that the shared reads of the stream input take from
// (platform/key_queue.h).
KeyQueue& stream_queue_filled(Handle in) {
  stream_init(in);
  stream_fill();
  return input.queue;
}

// The terminal conventions of the Windows console: it always draws cells,
// and it keeps its own picture through a resize or a stop, so no redraw is
// ever due.
bool con_backend_can_draw() { return true; }

bool con_backend_redraw_due() { return false; }

// A process has one console: a handle that is a console's shows on it.
bool con_backend_shows(Handle h) {
  DWORD mode = 0;
  HANDLE sh = reinterpret_cast<HANDLE>(h);
  return sh != nullptr && sh != INVALID_HANDLE_VALUE && GetConsoleMode(sh, &mode) != FALSE;
}

// "CONOUT$" is the console's active buffer, whatever the standard handles
// are; a process without a console (or one whose buffer cannot be read)
// gets null, and the front keeps the console in memory.
const ConOutputBackend* con_terminal_open() {
  HANDLE h = CreateFileA(text_unmask(TXT("CONOUT$")), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(h, &info)) {
    CloseHandle(h);
    return nullptr;
  }
  out_handle = h;
  if (!saved.output_cp_set) {
    saved.output_cp = GetConsoleOutputCP();
    saved.output_cp_set = SetConsoleOutputCP(kTextCodePage) != FALSE;
  }
  if (!saved.cursor_set) {
    saved.cursor_set = GetConsoleCursorInfo(h, &saved.cursor) != FALSE;
    if (saved.cursor_set) cursor_size_shown = saved.cursor.dwSize;
  }
  buffer_keep(info);
  load_grid(info);
  install_way_out();
  return &console_output;
}

const ConInputBackend* con_stream_input() { return &stream_input; }

// The pseudo-terminal seam of the POSIX back end: on Windows only the
// choice of the console in memory (fd < 0) means anything.
void con_use_terminal_fd(int fd) {
  if (fd < 0) con_select_output(nullptr);
}

void con_terminal_restore() { restore_now(); }

void con_stream_reset() {
  if (input.key_thread) key_thread_abandon(input.key_thread);
  input = StreamInput{};
}

void con_stream_key_thread_always(bool on) { key_thread_always = on; }

ConInputEvent con_console_event_for_test(const void* record) {
  return from_record(*static_cast<const INPUT_RECORD*>(record));
}

void con_console_output_for_test(void* handle) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  out_handle = static_cast<HANDLE>(handle);
}
