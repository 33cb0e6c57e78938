// Characters of a text: the one place that says which rule a text is read
// by, where its characters begin and end, and how many screen cells each
// takes. The screen, the field editor and its masks, the dialog, the
// formatter and the key decoder all go through these functions.
//
// The rule is decided per text, by the text alone: a text that is valid
// UTF-8 is read as UTF-8, a character being one to four bytes, in every
// environment (any locale, any system), so that what is cut, joined and
// written is the same everywhere. Any other text (code page 437, Latin-1, a
// broken sequence) is read byte by byte: one byte, one character, as the
// console code page has it. ASCII reads the same both ways. A cut at a
// character boundary of a UTF-8 text leaves a UTF-8 text, so the rule of a
// text never changes by cutting it.
//
// How a text is shown is the screen's matter (utf8_screen, set once at
// start): a screen that shows Unicode (a UTF-8 locale, the Windows console)
// shows a UTF-8 text as its characters; any other screen shows every text
// byte by byte through code page 437, so a character of a UTF-8 text takes
// a cell per byte there.
//
// Pure: no system calls, except that the cell widths of characters beyond
// ASCII come from the system's character tables (os_char_width; tests put
// a table of their own in its place).
#pragma once

#include <cstdint>

// True when the screen shows a UTF-8 text as its characters (a UTF-8
// locale; the Windows console). False at start; main sets it from
// os_screen_utf8, tests set it directly. It decides only what the screen
// shows, never what a text holds or where it is cut.
extern bool utf8_screen;

inline constexpr uint32_t kUtf8Replacement = 0xFFFD;
inline constexpr int kUtf8MaxBytes = 4;

// The character at s, which holds n bytes (a NUL ends the text earlier): its
// length 1 to 4 when the bytes begin with a valid UTF-8 character (no
// overlong form, no surrogate, nothing above U+10FFFF), with *code_point
// set; 0 when the n bytes are a valid but unfinished beginning; -1 when they
// cannot begin a character. An empty s (n 0) is unfinished.
int utf8_decode(const char* s, int n, uint32_t* code_point);
// The UTF-8 bytes of the code point (below U+110000, no surrogate) in dst
// (room for 4); returns their number.
int utf8_encode(uint32_t code_point, char* dst);
// True when the whole text, or its first n bytes (n >= 0), is valid UTF-8
// (ASCII and the empty text are).
bool utf8_valid(const char* text, int n = -1);
// The rule of a text: true when it is read as UTF-8 (it is valid UTF-8).
inline bool utf8_text(const char* text) { return utf8_valid(text); }
// How the screen shows a text: true when it shows its characters (a UTF-8
// text on a screen that shows UTF-8), false when byte by byte.
inline bool utf8_shown_text(const char* text) { return utf8_screen && utf8_valid(text); }

// One character of a text, read by a rule.
struct Utf8Char {
  int bytes;      // its length; 0 at the end of the text
  uint32_t code;  // the code point of a UTF-8 character beyond ASCII, else the byte
  bool unicode;   // code is a code point beyond ASCII
};
// The character at s by the rule (utf8 true: UTF-8). Where a UTF-8 text is
// broken the byte stands alone, so a walk always moves on.
Utf8Char utf8_next(const char* s, bool utf8);
// Length of the character at s (0 at the end of the text).
inline int utf8_char_len(const char* s, bool utf8) { return utf8_next(s, utf8).bytes; }
// Length of the character that ends at byte pos of text (pos > 0 and on a
// character boundary), so that Backspace and Left take whole characters.
int utf8_char_before(const char* text, int pos, bool utf8);
// Number of characters of the text.
int utf8_count(const char* text, bool utf8);
// Byte length of the longest beginning of the text that holds at most
// max_chars characters in at most max_bytes bytes: a cut there splits no
// character.
int utf8_cut(const char* text, int max_chars, int max_bytes, bool utf8);
// The cut of a bounded output of len bytes that ran out of room (the
// formatter's): a text that is valid UTF-8 up to an unfinished last
// character loses that piece; any other text keeps len.
int utf8_trim_partial(const char* text, int len);

// Screen cells of a character beyond ASCII: 2 for a wide one, else 1 (a
// character that the system cannot show takes one cell with the
// replacement character).
int utf8_width(uint32_t code_point);
// The character a cell shows for the code point: itself when the system can
// show it on its own, else U+FFFD (controls U+0080 to U+009F, combining
// marks, code points without a character).
uint32_t utf8_shown(uint32_t code_point);
// True when the code point is a character that can be typed into a name.
inline bool utf8_printable(uint32_t code_point) { return utf8_shown(code_point) == code_point; }
// Screen cells of the first n bytes of the text (n -1: all of it), shown by
// the rule: one per byte or ASCII character, utf8_width for the others.
int utf8_cells(const char* text, int n, bool utf8);
// Screen cells of a whole text of n bytes as the screen shows it
// (utf8_shown_text): n for an ASCII text, found in one pass.
int utf8_text_cells(const char* text, int n);

// Test seam: where the widths come from (null: os_char_width), so that tests
// see the same widths on every system.
using Utf8WidthSource = int (*)(uint32_t code_point);
void utf8_set_width_source(Utf8WidthSource source);
