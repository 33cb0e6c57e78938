// The screen model: the only path by which listsync draws on the console.
// Every drawing operation goes through a shadow copy of the screen, so only
// cells whose character or colour really changes reach the console. Each
// cell carries a CellColor: low byte the normal attribute, high byte the
// alternate one; cells whose two bytes differ blink (the blink thread shows
// the alternate bytes 300 ms of every second).
//
// Coordinates are 1-based rows and columns; drawing outside the screen is
// ignored. Before scr_setup the screen has 0 rows and columns, so every
// drawing and cursor operation does nothing.
//
// Threads: the main thread draws; the blink thread (blink_thread) switches
// attributes and rewrites the cursor cell. Both take the one TicketLock of
// the model around every touch of the shadow state and every console write.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/utf8.h"
#include "platform/os.h"

// Colour pair of a cell: low byte normal attribute, high byte alternate.
using CellColor = uint16_t;

// The stored form of a colour argument (low 16 bits count): high byte 0 is a
// steady colour (copied from the low byte), 0xFF makes the text vanish in
// the alternate phase, 0xBB swaps foreground and background; any other high
// byte is an explicit alternate attribute. The steps run in that order, so
// 0xFFB4 becomes 0x4BB4.
CellColor color_normalize(int color);
inline bool color_blinks(CellColor c) { return (c & 0xFF) != (c >> 8); }

// A fair lock of three bytes: a guard flag taken by atomic exchange, the
// ticket now served and the next ticket to hand out (8-bit, wrapping).
// Waiters block in the system until the byte they wait on changes (atomic
// wait and notify), rather than polling. Not re-entrant.
struct TicketLock {
  std::atomic<uint8_t> guard;
  std::atomic<uint8_t> serving;
  std::atomic<uint8_t> next;
};
void ticket_acquire(TicketLock& lock);
void ticket_release(TicketLock& lock);

// What the console looked like before scr_setup.
struct SavedConsole {
  ConBufferInfo buffer_info;
  ConCursorInfo cursor_info;
  // Optional (setup with save): all characters of the buffer from 0,0
  // (ConChar, 4 bytes each), then all attributes (16 bits each); a
  // page_alloc block of width*height*6.
  uint8_t* contents;
  int width;   // size of the saved contents, in cells
  int height;
};

struct ScreenModel {
  Handle console;       // the console output buffer (0 before setup)
  SavedConsole saved;
  int rows;             // 2..768 once set up, 0 before
  int columns;          // 16..1024 once set up, 0 before
  // One page_alloc block of rows*columns*6 bytes: the characters (ConChar,
  // 4 bytes each), then the CellColors (2 bytes each, low byte first)
  // directly behind them, read and written with scr_shadow_color_*.
  ConChar* shadow_chars;
  uint8_t* shadow_colors;
  // Cells whose stored CellColor has two different bytes. Changed under the
  // lock; the blink thread peeks at it without the lock.
  std::atomic<int> blink_count;
  int blink_phase;      // 0 normal bytes shown, 1 alternate bytes shown
  int cursor_row;       // 0-based cursor cell; setup sets both to 1
  int cursor_column;
  // Set by scr_park_cursor: the cursor cell is where text printed on the
  // error channel goes, so the blink thread must not redraw it from the
  // shadow (which would erase the first printed character).
  bool cursor_parked;
  std::atomic<uintptr_t> blink_thread;  // non-zero while the thread runs
  // Set to 1 to ask the blink thread to end; the thread sets it back to 0 as
  // its last act (the acknowledgement that scr_shutdown waits for).
  std::atomic<int> stop_request;
  int normal_ms;        // 700
  int alternate_ms;     // 300
  TicketLock lock;      // guards everything above and every console write
  // The console is smaller than the screen: it shows the small-terminal
  // notice instead, and no cell is written to it (the shadow still takes
  // every change) until a redraw finds it large enough again.
  bool hidden;
  // Set by scr_hold: drawing reaches the shadow only (hidden is set), and a
  // redraw waits for the release, which draws the whole screen once.
  bool held;
  // Counts the changes of the shadow (a cell's character or colour, a new
  // size). Main thread only: a drawer that remembers the count after its
  // own drawing knows, while it is unchanged, that its cells still show
  // what it drew, so redrawing the same values would change nothing.
  uint32_t change_count;
};
extern ScreenModel screen;

// Whether what the screen shows reaches a person: false when no terminal
// could be opened and the in-memory console stands in for it.
bool scr_seen();
// Whether what is written to the handle (the error channel) shows on the
// screen: false for a file, a pipe, another terminal, the in-memory console.
bool scr_shows(Handle h);

// Whether the 1-based cell lies on the screen (drawing elsewhere is ignored).
inline bool scr_inside(int row, int column) {
  return row >= 1 && row <= screen.rows && column >= 1 && column <= screen.columns;
}

// Sets up the screen: opens the console, remembers its state (and, when save
// is non-zero, its contents), sizes it (rows or columns <= 0: the console's
// own size), hides the cursor and starts the blink thread. Setting up again
// while the thread runs first performs scr_shutdown.
void scr_setup(int save, int rows, int columns);
// Stops the blink thread (waiting for its acknowledgement) and, when
// contents were saved, restores the console's size, contents, text
// attribute, cursor position and cursor.
void scr_shutdown();
// The procedure of the blink thread that scr_setup starts and scr_shutdown
// stops. It is defined by console/blink.cpp, which works on this model: the
// model declares the one piece of the thread that it needs, so that it
// includes nothing of the thread.
void blink_thread();
// Clamps rows to 2..768 and columns to 16..1024 (and to the largest
// window), takes a fresh shadow block, sizes the console and clears the
// screen in colour 7.
void scr_set_size(int rows, int columns);

// Draws one cell; writes only the half (attribute or character) that
// changed. ch is a byte of the console code page (its low 8 bits count), or
// a ConChar of a Unicode character; a wide one fills this cell and the next
// (a blank when the next lies outside the screen).
void scr_put_cell(int ch, int color, int row, int column);
// The cell character of one character of a text (utf8_next) and the cells
// it takes in *width: a byte as it is; a UTF-8 character as shown
// (utf8_shown), marked wide when it takes two cells.
ConChar scr_char_cell(const Utf8Char& c, int* width);
// Draws a text rightwards, clipped at the right edge and cut after 1024
// characters. The text is shown as the screen shows it (utf8_shown_text): a
// UTF-8 text on a screen that shows UTF-8 takes a cell per character, two
// for a wide one (a wide one that would cross the right edge leaves a
// blank); any other text a cell per byte. A cell that overwrites half of a
// wide character blanks the other half. A changed run costs two console
// calls, an unchanged one none. The text may be a stored text.
void scr_put_text(const char* text, int color, int row, int column);
// As scr_put_text, and the rest of the row behind the text is blanked in
// the same colour: whatever the row held before (a longer text, a wide
// character at the right edge) is gone, so the row shows this text alone.
// Still one changed run, two console calls.
void scr_put_row(const char* text, int color, int row, int column);
// Draws the first n characters of text (fewer when it is shorter), counted
// as the screen shows the whole text.
void scr_put_chars(const char* text, int n, int color, int row, int column);
// Draws length spaces (at most 1024).
void scr_blank(int length, int color, int row, int column);
// Fills every row with spaces in the colour, from the bottom row up.
void scr_clear(int color);
// Moves the console cursor; a cell outside the screen is ignored.
void scr_set_cursor(int row, int column);
// As scr_set_cursor, for a cell where text is about to be printed on the
// error channel rather than drawn through the model: the blink thread leaves
// that cell alone until the next scr_set_cursor.
void scr_park_cursor(int row, int column);
// 1: small visible cursor (insert), 2: half, 3: full block (overwrite);
// any other kind hides the cursor.
void scr_cursor_shape(int kind);

// ---- terminal conventions --------------------------------------------------------
// False when the console cannot show a screen at all (a terminal that names
// itself dumb).
bool scr_can_draw();
// Before setup: while the console (a terminal) is smaller than rows by
// columns, shows the small-terminal notice ("listsync needs a terminal of at
// least 80 by 25; this one is 60 by 20") and waits for it to be resized;
// returns once it is large enough. A console of the right size returns at
// once.
void scr_await_room(int rows, int columns);
// Writes the whole screen again from the shadow (every cell, the cursor),
// after the console was cleared; on a console that has become smaller than
// the screen, shows the notice instead and writes nothing more until a
// later redraw finds room. Does nothing before setup.
void scr_redraw();
// scr_redraw when the console reports that one is due (a resize, or the
// process continued after a stop). The blink thread and every key wait ask.
void scr_redraw_if_due();
// Holds the console (hold) or gives it back: while held, every drawing
// changes only the shadow and nothing is written to the console (nor by
// the blink thread); the release writes the whole screen once, as it then
// stands. For a stretch of work whose many steps nobody needs to watch (a
// run taken again after a take-back): its thousands of updates of the
// progress rows cost a slow terminal nothing.
void scr_hold(bool hold);

// ---- form style and field fills ------------------------------------------------
// The colours and characters of input fields; the start-up overrides some.
struct FormStyle {
  int label_color;  // 7: the label in front of a field or choice
  int field_color;  // 15: the characters of a field's value
  int fill_char;    // 177: an empty position of a field
  int fill_color;   // 7
  int blank_char;   // 32: a position behind the field's value
  int blank_color;  // 7
};
extern FormStyle form_style;

// n cells from (row, column) rightwards with the fill character and colour.
void form_fill_empty(int row, int column, int n);
// The same with the blank character and colour.
void form_fill_blank(int row, int column, int n);
// The same with '*' in the field colour | 0xFF00: the asterisks blink away.
void form_mark_invalid(int row, int column, int n);

// The stored CellColor of cell i (row-major, 0-based), under the lock.
CellColor scr_shadow_color(int i);

// ---- a band of rows shown over and put back -------------------------------------
// What a band of rows holds (characters and colours), to put back after
// something was shown over it (a help over a question).
inline constexpr int kScreenRowsMax = 25;
inline constexpr int kScreenRowsCells = kScreenRowsMax * 1024;
struct ScreenRows {
  int first;    // 0-based row of the first row kept
  int count;    // rows kept
  int columns;  // the screen's columns when they were kept
  ConChar chars[kScreenRowsCells];
  CellColor colors[kScreenRowsCells];
};
// Keeps rows first to last (1-based, clipped to the screen, at most
// kScreenRowsMax of them) in *copy.
void scr_rows_save(int first, int last, ScreenRows* copy);
// Puts the kept rows back as they were: only the cells that differ now
// reach the console. Nothing when the screen has changed its size since.
void scr_rows_restore(const ScreenRows& copy);

// Stops the blink thread, gives back the shadow and saved blocks and empties
// the model, so that a test can set the screen up afresh.
void scr_reset_for_test();
