// The console services listsync uses, shaped after the console of the
// system the program was first written for: an output buffer of cells
// (character + 16-bit attribute) with a cursor and a window, and an input
// queue of key events. Coordinates here are 0-based (X column, Y row).
//
// Back ends, chosen at the first use:
//  - the terminal (posix/console.cpp): the controlling terminal /dev/tty,
//    drawn with ANSI/xterm sequences; input from std_in in raw mode, or from
//    a pipe or file on std_in, through the key decoder;
//  - the virtual console (virtual_console.cpp): a cell grid in memory that
//    counts every call; used when /dev/tty cannot be opened, and by tests
//    (con_use_virtual), which also script its input bytes.
//
// Attributes: background in the high nibble, foreground in the low nibble,
// bit order 1 blue, 2 green, 4 red, 8 bright.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

struct ConCoord {
  int x;
  int y;
};
struct ConRect {
  int left;
  int top;
  int right;
  int bottom;
};
struct ConBufferInfo {
  ConCoord size;        // buffer columns (x) and rows (y)
  ConCoord cursor;
  uint16_t attributes;  // the text attribute
  ConRect window;       // the visible part of the buffer
  ConCoord max_window;
};
struct ConCursorInfo {
  int size;  // 1..100, percent of the cell
  bool visible;
};

// The character of a cell. Below 256: a byte of the console code page (a
// terminal shows it through code page 437). kConCharUnicode plus a code
// point: a character beyond ASCII of a text read as UTF-8, one that can be
// shown on its own. A wide character fills two cells: the left one holds it
// with kConCharWide set, the right one holds kConCharWideRight; a wide
// character is only ever shown whole, a half of one alone as a blank.
using ConChar = uint32_t;
inline constexpr ConChar kConCharUnicode = 1u << 24;
inline constexpr ConChar kConCharWide = 1u << 25;
inline constexpr ConChar kConCharWideRight = 1u << 26;
inline constexpr ConChar kConCharCodeMask = 0x1FFFFF;
inline bool con_char_unicode(ConChar c) { return (c & kConCharUnicode) != 0; }
inline bool con_char_wide(ConChar c) { return (c & kConCharWide) != 0; }

// ---- output -------------------------------------------------------------------
// The console output buffer ("CONOUT$"); a non-zero handle, kInvalidHandle
// on failure. Chooses the back end on first use.
Handle con_open_output();
int con_buffer_info(Handle h, ConBufferInfo* info);  // 0 ok, 1 failed
ConCoord con_largest_window(Handle h);
// Sets the buffer size. On a terminal the terminal is never resized; the
// whole terminal is cleared so nothing of the earlier screen shows.
int con_set_buffer_size(Handle h, ConCoord size);
int con_set_window(Handle h, bool absolute, ConRect window);
// Write n attributes / characters from the cell at, going rightwards and on
// to the next rows, cut at the end of the buffer. *done (optional) receives
// the number of cells written. On a terminal each call is one write().
int con_write_attributes(Handle h, const uint16_t* attrs, int n, ConCoord at, int* done);
int con_write_chars(Handle h, const ConChar* chars, int n, ConCoord at, int* done);
// Read n characters / attributes back from the cell at, in the same order.
int con_read_chars(Handle h, ConChar* chars, int n, ConCoord at, int* done);
int con_read_attributes(Handle h, uint16_t* attrs, int n, ConCoord at, int* done);
int con_set_cursor_position(Handle h, ConCoord at);
int con_cursor_info(Handle h, ConCursorInfo* info);
int con_set_cursor_info(Handle h, const ConCursorInfo* info);
int con_set_text_attribute(Handle h, uint16_t attributes);

// ---- terminal conventions -----------------------------------------------------
// False when the console cannot show a screen of cells: a terminal that
// names itself dumb (TERM=dumb) cannot place the cursor. The in-memory
// console and the Windows console can.
bool con_can_draw();
// True once after the console's picture may have been lost or its size has
// changed (a terminal was resized, or the process goes on after a stop):
// whoever holds the cells should write them all again. The back end only
// reports it, from a flag that its signal handlers set; it redraws nothing.
bool con_redraw_due();
// Gives the console back for what comes after the program: its modes,
// cursor and colours, and, once a screen was drawn on it, the cursor at the
// start of a line below that screen (the row under it, or the last row of
// the terminal after a line feed), so that a last message and the shell's
// prompt follow the screen instead of landing in it. Every way out runs it
// (an exit hook); a way out that prints below the screen calls it first.
// The cursor moves once; safe in a signal handler.
void con_leave();

// ---- input -------------------------------------------------------------------
// Input mode bits.
inline constexpr uint32_t kConProcessedInput = 0x1;
inline constexpr uint32_t kConLineInput = 0x2;
inline constexpr uint32_t kConEchoInput = 0x4;
inline constexpr uint32_t kConWindowInput = 0x8;
inline constexpr uint32_t kConMouseInput = 0x10;

// Control-key state bits. Terminals cannot tell left from right: decoded
// events use the LEFT_ bits.
inline constexpr uint32_t kConRightAlt = 0x01;
inline constexpr uint32_t kConLeftAlt = 0x02;
inline constexpr uint32_t kConRightCtrl = 0x04;
inline constexpr uint32_t kConLeftCtrl = 0x08;
inline constexpr uint32_t kConShift = 0x10;
inline constexpr uint32_t kConNumLock = 0x20;
inline constexpr uint32_t kConScrollLock = 0x40;
inline constexpr uint32_t kConCapsLock = 0x80;
inline constexpr uint32_t kConEnhancedKey = 0x100;

// Event kinds.
inline constexpr uint16_t kConKeyEvent = 0x1;
inline constexpr uint16_t kConMouseEvent = 0x2;
inline constexpr uint16_t kConResizeEvent = 0x4;
inline constexpr uint16_t kConMenuEvent = 0x8;
inline constexpr uint16_t kConFocusEvent = 0x10;

struct ConKeyEvent {
  bool key_down;
  uint16_t repeat;
  uint16_t virtual_key;
  uint16_t scan_code;      // PC scan code set 1
  uint8_t character;       // in the console code page; 0 for none
  uint32_t control_state;  // kCon... state bits
  // A character beyond ASCII that arrived as Unicode (typed UTF-8), as its
  // code point; 0 otherwise. character then holds its code page byte, or 0
  // when the code page lacks it.
  uint32_t code_point;
};
struct ConInputEvent {
  uint16_t kind;
  ConKeyEvent key;  // for kConKeyEvent
  ConCoord size;    // for kConResizeEvent
};

// The handle is the standard input (std_in). The first set of the mode on a
// terminal puts it into raw mode (Ctrl+C still interrupts while processed
// input is on); every way out of the process restores it.
int con_input_mode(Handle in, uint32_t* mode);
int con_set_input_mode(Handle in, uint32_t mode);
// Number of events ready to read; never blocks (a lone Esc on a terminal is
// told apart from a sequence by a short wait of about 40 ms).
int con_pending_events(Handle in, uint32_t* count);
// Reads the next event; 1 when none is ready.
int con_read_event(Handle in, ConInputEvent* event);
// True once the input has ended (pipe or file exhausted, terminal hung up)
// and no event is left.
bool con_input_ended(Handle in);

// ---- virtual console (tests) ---------------------------------------------------
// Selects the virtual console for output and input, cleared: buffer and
// largest window of the given size (at most 1024 by 768), cursor 0,0 size 25
// visible, attributes 7, characters blank, no input, counts zero.
void con_use_virtual(int columns = 80, int rows = 25);
bool con_is_virtual();
// False when no terminal could be opened and the in-memory console stands in
// for the screen, which then reaches nobody; true on a terminal, on the
// Windows console and on the virtual console that tests select, which stands
// for a screen that somebody reads. Chooses the back end on first use.
bool con_screen_seen();

// Scripted input bytes, decoded like a pipe (Esc followed by '[' or 'O'
// starts a sequence, anything else makes it the Esc key), or like a terminal
// when timed (the end of the script then acts as the short wait: Esc x is
// Alt+x). Appends to what is left. With ended (the default), the end of the
// script is the end of input; otherwise more may come.
void con_virtual_input(const char* bytes, size_t n, bool timed = false);
void con_virtual_input_ended(bool ended);
// Appends one raw event (key releases, lone modifiers, resizes: what a
// terminal never sends).
void con_virtual_push_event(const ConInputEvent& event);
// The terminal that the virtual console stands for changes its size: the
// largest window becomes columns by rows and a redraw is due, as after a
// terminal's resize. The buffer keeps its size and cells.
void con_virtual_resize(int columns, int rows);

// What the virtual console holds. Row text: the row's cells, NUL-ended (cap
// bytes at most): a byte cell as its byte (0 read as a blank), a Unicode
// cell as its UTF-8 bytes, the right half of a wide character as nothing.
// So a row of code page bytes reads as it always did, and a row of UTF-8
// text as that text; a whole row needs at most 4 bytes a column.
void con_virtual_row(int y, char* dst, int cap);
ConChar con_virtual_char(int x, int y);
uint16_t con_virtual_attr(int x, int y);
ConCoord con_virtual_cursor();
ConCursorInfo con_virtual_cursor_info();

// Counts of every call, by kind.
struct ConCallCounts {
  int open;
  int buffer_info;
  int largest_window;
  int set_buffer_size;
  int set_window;
  int write_attributes;
  int write_chars;
  int read_chars;
  int read_attributes;
  int set_cursor_position;
  int cursor_info;
  int set_cursor_info;
  int set_text_attribute;
  int writes() const { return write_attributes + write_chars; }
  int total() const {
    return open + buffer_info + largest_window + set_buffer_size + set_window + writes() +
           read_chars + read_attributes + set_cursor_position + cursor_info + set_cursor_info +
           set_text_attribute;
  }
};
ConCallCounts con_virtual_counts();
void con_virtual_reset_counts();

// The last writes (up to kConWriteLogSize, oldest first), for tests that
// check how output was split into calls.
struct ConWriteRecord {
  bool attributes;  // true: attributes, false: characters
  ConCoord at;
  int n;
};
inline constexpr int kConWriteLogSize = 64;
// Copies up to cap records into dst; returns how many. Reset with the counts.
int con_virtual_write_log(ConWriteRecord* dst, int cap);
