// Inside the platform layer: how the console front (virtual_console.cpp,
// which dispatches every con_ call) meets the back ends. Not for use above
// platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/console.h"

inline constexpr int kConMaxColumns = 1024;
inline constexpr int kConMaxRows = 768;

// The cells of the console output buffer, kept by both back ends: the
// virtual one is nothing else, the terminal one draws from it (a character
// run is shown in its cells' colours, an attribute run with their
// characters) and reads it back. Guarded by con_grid_mutex.
struct ConGrid {
  int width;
  int height;
  ConChar chars[kConMaxColumns * kConMaxRows];
  uint16_t attrs[kConMaxColumns * kConMaxRows];
  ConCoord cursor;
  ConCursorInfo cursor_info;
  uint16_t text_attribute;
  ConRect window;
  ConCoord largest;  // the largest window
};
extern ConGrid con_grid;
extern std::mutex con_grid_mutex;

// Empties the grid at the size (clamped to the maxima): blanks in
// attribute 7, window over the whole buffer.
void con_grid_reset(int columns, int rows);
// Number of cells of a run of n from at that lie inside the buffer (a run
// goes on to the next rows and stops at the buffer's end); 0 when at is
// outside.
int con_grid_run(ConCoord at, int n);

// An output back end. Every operation is called with con_grid_mutex held,
// after the grid has been updated; it makes the outside world match.
struct ConOutputBackend {
  // The cells of a run changed (either half): show them.
  void (*show_run)(ConCoord at, int n);
  void (*set_buffer_size)(ConCoord size);  // after the grid was reset
  void (*set_cursor_position)(ConCoord at);
  void (*set_cursor_info)(const ConCursorInfo& info);
  ConCoord (*largest_window)();
};

// The conventions of the system's own back end, asked while it is the
// output: whether it can draw a screen at all, and whether a redraw is due
// (true once per resize or continue). In the console.cpp of each back end.
bool con_backend_can_draw();
bool con_backend_redraw_due();
// Whether what is written to the handle lands on the back end's screen.
bool con_backend_shows(Handle h);

// An input back end reading a file handle (terminal, pipe or file).
struct ConInputBackend {
  int (*mode)(Handle in, uint32_t* mode);
  int (*set_mode)(Handle in, uint32_t mode);
  int (*pending)(Handle in, uint32_t* count);
  int (*read)(Handle in, ConInputEvent* event);
  bool (*ended)(Handle in);
  // con_wait_input: 0 after waiting, 1 when this input cannot be waited on.
  int (*wait)(Handle in, int timeout_ms);
};

// The terminal back end on /dev/tty; null when it cannot be opened. Sizes
// the grid to the terminal.
const ConOutputBackend* con_terminal_open();
// The input of the standard handles (a terminal in raw mode, a pipe or a
// file), through the key decoder.
const ConInputBackend* con_stream_input();

// Makes the back end the output (null: the virtual console); the grid
// keeps what it holds. Called by the terminal back end's seams.
void con_select_output(const ConOutputBackend* backend);

// ---- test seams of the terminal back end --------------------------------------
// Selects the terminal back end on an already open terminal descriptor (a
// pseudo-terminal in tests) instead of /dev/tty.
void con_use_terminal_fd(int fd);
// Restores what the terminal back end changed: the input modes, the cursor
// and its shape, the colours. Safe in a signal handler; runs at every way
// out of the process.
void con_terminal_restore();
// Forgets the stream input's state (decoder, queue, end of input), for tests.
void con_stream_reset();
