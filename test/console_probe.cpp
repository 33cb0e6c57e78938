// A small Windows console program for scripts/test-windows.sh: it reads
// (and, to prepare a test, sets) the state of the console it runs in, so
// that a script can see what listsync.exe left behind in a real console
// window. Not part of listsync.
//
//   console_probe info          one line: buffer, window, cursor, attributes,
//                               code pages and input mode
//   console_probe buffer W H    sets the buffer to W by H cells (the window
//                               shrunk first where it would not fit)
//   console_probe rows FIRST N  the text of N rows of the buffer from row
//                               FIRST (0-based), in UTF-8, one a line, the
//                               blanks at the end of each row left out
//   console_probe after MS ...  waits MS milliseconds, then does the rest:
//                               started beside a program in the same
//                               console ("start /b"), it reads the console
//                               while the program waits for a key
//
// Output goes to the standard output; exit code 0, or 1 when a console call
// fails (the reason on the standard error).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HANDLE console_out() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

int failed(const char* what) {
  std::fprintf(stderr, "console_probe: %s failed (error %lu)\n", what, GetLastError());
  return 1;
}

int info(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO b;
  CONSOLE_CURSOR_INFO c;
  if (!GetConsoleScreenBufferInfo(out, &b)) return failed("GetConsoleScreenBufferInfo");
  if (!GetConsoleCursorInfo(out, &c)) return failed("GetConsoleCursorInfo");
  DWORD mode = 0;
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return failed("GetConsoleMode");
  DWORD pending = 0;
  GetNumberOfConsoleInputEvents(in, &pending);
  std::printf(
      "buffer %dx%d window %d,%d-%d,%d cursor %d,%d size %lu visible %d attributes 0x%02X "
      "output-cp %u input-cp %u input-mode 0x%lX\n",
      b.dwSize.X, b.dwSize.Y, b.srWindow.Left, b.srWindow.Top, b.srWindow.Right,
      b.srWindow.Bottom, b.dwCursorPosition.X, b.dwCursorPosition.Y, c.dwSize,
      c.bVisible ? 1 : 0, b.wAttributes, GetConsoleOutputCP(), GetConsoleCP(), mode);
  return 0;
}

int buffer(HANDLE out, int width, int height) {
  CONSOLE_SCREEN_BUFFER_INFO b;
  if (!GetConsoleScreenBufferInfo(out, &b)) return failed("GetConsoleScreenBufferInfo");
  SHORT w = static_cast<SHORT>(b.srWindow.Right - b.srWindow.Left + 1);
  SHORT h = static_cast<SHORT>(b.srWindow.Bottom - b.srWindow.Top + 1);
  if (w > width) w = static_cast<SHORT>(width);
  if (h > height) h = static_cast<SHORT>(height);
  SMALL_RECT window = {0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(h - 1)};
  SetConsoleWindowInfo(out, TRUE, &window);
  COORD size = {static_cast<SHORT>(width), static_cast<SHORT>(height)};
  if (!SetConsoleScreenBufferSize(out, size)) return failed("SetConsoleScreenBufferSize");
  return 0;
}

int rows(HANDLE out, int first, int count) {
  CONSOLE_SCREEN_BUFFER_INFO b;
  if (!GetConsoleScreenBufferInfo(out, &b)) return failed("GetConsoleScreenBufferInfo");
  const int width = b.dwSize.X;
  for (int y = first; y < first + count && y < b.dwSize.Y; ++y) {
    std::wstring cells(static_cast<size_t>(width), L' ');
    DWORD got = 0;
    COORD at = {0, static_cast<SHORT>(y)};
    if (!ReadConsoleOutputCharacterW(out, &cells[0], static_cast<DWORD>(width), at, &got)) {
      return failed("ReadConsoleOutputCharacterW");
    }
    cells.resize(got);
    while (!cells.empty() && cells.back() == L' ') cells.pop_back();
    std::string utf8(cells.size() * 3 + 1, '\0');
    int n = cells.empty() ? 0
                          : WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(cells.size()),
                                                &utf8[0], static_cast<int>(utf8.size()), nullptr,
                                                nullptr);
    utf8.resize(static_cast<size_t>(n));
    std::printf("%s\n", utf8.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "after") == 0) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    argc -= 2;
    argv += 2;
  }
  HANDLE out = console_out();
  if (out == INVALID_HANDLE_VALUE) return failed("opening CONOUT$");
  int rc = 2;
  if (argc == 2 && std::strcmp(argv[1], "info") == 0) {
    rc = info(out);
  } else if (argc == 4 && std::strcmp(argv[1], "buffer") == 0) {
    rc = buffer(out, std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (argc == 4 && std::strcmp(argv[1], "rows") == 0) {
    rc = rows(out, std::atoi(argv[2]), std::atoi(argv[3]));
  } else {
    std::fprintf(stderr, "usage: console_probe [after MS] info | buffer W H | rows FIRST N\n");
  }
  std::fflush(stdout);
  return rc;
}
