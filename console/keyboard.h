// Keyboard input: console key events turned into KeyCodes. Reading never
// blocks: kbd_read_key gives -1 when no usable key event is pending. The
// key wait blocks on the input until a key comes (kbd_wait_key); polling
// with 1 ms sleeps is left for an input that cannot be waited on (the
// scripted keys of tests) and for kbd_poll_key. Only the main thread reads
// keys.
#pragma once

#include <cstdint>

// -1 no key, 0 the NUL character (Ctrl+2), 1..255 a character of the console
// code page, 256 and more an extended key (256 + its extended code). A typed
// character beyond ASCII that arrives as Unicode (typed UTF-8, the Windows
// console's key events) is kKeyUnicode plus its code point instead
// (key_is_unicode), under any locale.
using KeyCode = int;

inline constexpr KeyCode kKeyUnicode = 0x1000000;
inline bool key_is_unicode(KeyCode key) { return key >= kKeyUnicode; }
inline uint32_t key_code_point(KeyCode key) { return static_cast<uint32_t>(key - kKeyUnicode); }

inline constexpr KeyCode kKeyNone = -1;
// The first extended KeyCode: an extended key is this plus its extended code.
inline constexpr KeyCode kKeyExtended = 256;
inline constexpr KeyCode kKeyBackspace = 8;
inline constexpr KeyCode kKeyRedraw = 12;  // Ctrl+L: redraws the screen, never returned
inline constexpr KeyCode kKeyTab = 9;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyEsc = 27;
inline constexpr KeyCode kKeyShiftTab = 271;
inline constexpr KeyCode kKeyF1 = 315;  // F1..F10 are 315..324
inline constexpr KeyCode kKeyF9 = 323;
inline constexpr KeyCode kKeyF10 = 324;
inline constexpr KeyCode kKeyF11 = 389;
inline constexpr KeyCode kKeyF12 = 390;
inline constexpr KeyCode kKeyHome = 327;
inline constexpr KeyCode kKeyUp = 328;
inline constexpr KeyCode kKeyPageUp = 329;
inline constexpr KeyCode kKeyLeft = 331;
inline constexpr KeyCode kKeyRight = 333;
inline constexpr KeyCode kKeyEnd = 335;
inline constexpr KeyCode kKeyDown = 336;
inline constexpr KeyCode kKeyPageDown = 337;
inline constexpr KeyCode kKeyInsert = 338;
inline constexpr KeyCode kKeyDelete = 339;
inline constexpr KeyCode kKeyCtrlLeft = 371;
inline constexpr KeyCode kKeyCtrlRight = 372;
inline constexpr KeyCode kKeyCtrlEnd = 373;
inline constexpr KeyCode kKeyCtrlPageDown = 374;
inline constexpr KeyCode kKeyCtrlHome = 375;
inline constexpr KeyCode kKeyCtrlPageUp = 388;
inline constexpr KeyCode kKeyCtrlUp = 397;
inline constexpr KeyCode kKeyCtrlDown = 401;

// KeyTable: 92 rows indexed by the virtual scan code, four KeyCodes a row
// (plain, Shift, Ctrl, Alt) at scan_code * 4 + column. kKeyTableNone: the
// key gives no KeyCode; kKeyTableNul: the NUL character (returned as 0).
inline constexpr int kKeyTableRows = 92;
inline constexpr uint16_t kKeyTableNone = 0;
inline constexpr uint16_t kKeyTableNul = 255;
extern const uint16_t key_table[kKeyTableRows * 4];

// At program start: the console mode of std_in without mouse input and with
// window input.
void kbd_input_mode();
// Right after: processed input on (Ctrl+C is handled by the system and never
// arrives as a key; on a terminal it interrupts the run).
void kbd_processed_input();

// Takes pending input events until a usable key is found; -1 when none is.
// Ctrl+L is taken as well: it redraws the whole screen and is no key; so
// does a redraw that the console reports as due.
KeyCode kbd_read_key();
// kbd_read_key; after -1 sleeps 1 ms.
KeyCode kbd_poll_key();
// Writes out every write stream (write_stream_flush_all), then waits until
// a key arrives: blocked on the input (con_wait_input) between looks, so
// that keys are taken in the order they came and nothing typed ahead is
// lost, and a redraw that becomes due meanwhile is made. At the end of
// keyboard input (a pipe or file exhausted,
// the terminal gone, or no standard input at all) it does not spin: while
// the end is fatal (the default) it prints a message on the error channel
// and ends the process with exit code 1; otherwise it returns -1 at once.
KeyCode kbd_wait_key();
// The exit path's last wait sets false, so that ending input just ends it.
void kbd_set_end_fatal(bool fatal);
// True once a wait for a key has found the end of keyboard input.
bool kbd_input_ran_out();
