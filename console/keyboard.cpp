// The key table (scan code set 1 to KeyCodes, plain and with Shift, Ctrl
// or Alt) and the reading of console key events into KeyCodes; the waits
// write the output files out first, as the user may look at them meanwhile.
#include "console/keyboard.h"

#include "console/screen.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "system/process.h"
#include "system/write_stream.h"

// Scan code set 1; columns plain, Shift, Ctrl, Alt.
const uint16_t key_table[kKeyTableRows * 4] = {
      0,   0,   0,   0,      //  0
     27,  27,  27, 283,      //  1 Esc
     49,  33,  49, 376,      //  2 1
     50,  64, 255, 377,      //  3 2
     51,  35,  51, 378,      //  4 3
     52,  36,  52, 379,      //  5 4
     53,  37,  53, 380,      //  6 5
     54,  94,  54, 381,      //  7 6
     55,  38,  55, 382,      //  8 7
     56,  42,  56, 383,      //  9 8
     57,  40,  57, 384,      // 10 9
     48,  41,  48, 385,      // 11 0
     45,  95, 398, 386,      // 12 - (main)
     61,  43, 400, 387,      // 13 =
      8,   8,   8, 270,      // 14 Backspace
      9, 271, 404, 421,      // 15 Tab
    113,  81,  17, 272,      // 16 Q
    119,  87,  23, 273,      // 17 W
    101,  69,   5, 274,      // 18 E
    114,  82,  18, 275,      // 19 R
    116,  84,  20, 276,      // 20 T
    121,  89,  25, 277,      // 21 Y
    117,  85,  21, 278,      // 22 U
    105,  73,   9, 279,      // 23 I
    111,  79,  15, 280,      // 24 O
    112,  80,  16, 281,      // 25 P
     91, 123,  91, 282,      // 26 [
     93, 125,  93, 283,      // 27 ]
     13,  13,  13, 284,      // 28 Enter
      0,   0,   0,   0,      // 29
     97,  65,   1, 286,      // 30 A
    115,  83,  19, 287,      // 31 S
    100,  68,   4, 288,      // 32 D
    102,  70,   6, 289,      // 33 F
    103,  71,   7, 290,      // 34 G
    104,  72,   8, 291,      // 35 H
    106,  74,  10, 292,      // 36 J
    107,  75,  11, 293,      // 37 K
    108,  76,  12, 294,      // 38 L
     59,  58,  59, 295,      // 39 ;
     39,  34,  39, 296,      // 40 '
     96, 126,  96, 297,      // 41 `
      0,   0,   0,   0,      // 42
     92, 124,  92, 299,      // 43 backslash
    122,  90,  26, 300,      // 44 Z
    120,  88,  24, 301,      // 45 X
     99,  67,   3, 302,      // 46 C
    118,  86,  22, 303,      // 47 V
     98,  66,   2, 304,      // 48 B
    110,  78,  14, 305,      // 49 N
    109,  77,  13, 306,      // 50 M
     44,  60,  44, 307,      // 51 ,
     46,  62,  46, 308,      // 52 .
     47,  63, 405, 309,      // 53 /
      0,   0,   0,   0,      // 54
     42,  42, 406, 311,      // 55 keypad *
      0,   0,   0,   0,      // 56
     32,  32,  32,  32,      // 57 Space
      0,   0,   0,   0,      // 58
    315, 340, 350, 360,      // 59 F1
    316, 341, 351, 361,      // 60 F2
    317, 342, 352, 362,      // 61 F3
    318, 343, 353, 363,      // 62 F4
    319, 344, 354, 364,      // 63 F5
    320, 345, 355, 365,      // 64 F6
    321, 346, 356, 366,      // 65 F7
    322, 347, 357, 367,      // 66 F8
    323, 348, 358, 368,      // 67 F9
    324, 349, 359, 369,      // 68 F10
      0,   0,   0,   0,      // 69
      0,   0,   0,   0,      // 70
    327, 327, 375, 427,      // 71 Home (keypad 7)
    328, 328, 397, 428,      // 72 Up (keypad 8)
    329, 329, 388, 429,      // 73 Page Up (keypad 9)
     45,  45, 398, 430,      // 74 keypad -
    331, 331, 371, 431,      // 75 Left (keypad 4)
    332, 332, 399, 432,      // 76 keypad 5
    333, 333, 372, 433,      // 77 Right (keypad 6)
     43,  43, 400, 434,      // 78 keypad +
    335, 335, 373, 435,      // 79 End (keypad 1)
    336, 336, 401, 436,      // 80 Down (keypad 2)
    337, 337, 374, 437,      // 81 Page Down (keypad 3)
    338, 338, 402, 438,      // 82 Insert (keypad 0)
    339, 339, 403, 439,      // 83 Delete (keypad .)
      0,   0,   0,   0,      // 84
      0,   0,   0,   0,      // 85
      0,   0,   0,   0,      // 86
    389, 391, 393, 395,      // 87 F11
    390, 392, 394, 396,      // 88 F12
      0,   0,   0,   0,      // 89
      0,   0,   0,   0,      // 90
      0,   0,   0,   0,      // 91
};

namespace {

bool end_fatal = true;
bool input_ran_out = false;

constexpr uint32_t kAltBits = kConRightAlt | kConLeftAlt;
constexpr uint32_t kCtrlBits = kConRightCtrl | kConLeftCtrl;

// The KeyCode of one key-down event, or kKeyNone when it gives none. A
// character beyond ASCII that came as Unicode is its code point, whatever
// the locale: the value it goes into decides how it is stored, so the same
// keys give the same name everywhere.
KeyCode key_of(const ConKeyEvent& key) {
  uint32_t state = key.control_state;
  if (key.code_point >= 0x80 && (state & (kAltBits | kCtrlBits)) == 0) {
    return kKeyUnicode + static_cast<KeyCode>(key.code_point);
  }
  if (key.character != 0 && (state & (kAltBits | kCtrlBits)) == 0) {
    if (key.character == kKeyTab && (state & kConShift)) return kKeyShiftTab;
    return key.character;
  }
  if (key.scan_code >= kKeyTableRows) return kKeyNone;
  int column = 0;
  if (state & kAltBits) {
    column = 3;
  } else if (state & kCtrlBits) {
    column = 2;
  } else if (state & kConShift) {
    column = 1;
  }
  uint16_t code = key_table[key.scan_code * 4 + column];
  if (code == kKeyTableNone) return kKeyNone;
  if (code == kKeyTableNul) return 0;
  return code;
}

}  // namespace

void kbd_input_mode() {
  uint32_t mode = 0;
  con_input_mode(std_in, &mode);
  mode &= ~kConMouseInput;
  mode |= kConWindowInput;
  con_set_input_mode(std_in, mode);
}

void kbd_processed_input() {
  uint32_t mode = 0;
  con_input_mode(std_in, &mode);
  con_set_input_mode(std_in, mode | kConProcessedInput);
}

// Every key wait comes here: a redraw that the console reports as due (a
// resize, a continue after a stop) is made at once, and Ctrl+L redraws the
// screen without being a key of its own.
KeyCode kbd_read_key() {
  scr_redraw_if_due();
  uint32_t pending = 0;
  con_pending_events(std_in, &pending);
  while (pending != 0) {
    ConInputEvent event;
    if (con_read_event(std_in, &event) != 0) return kKeyNone;
    if (event.kind == kConKeyEvent && event.key.key_down) {
      KeyCode code = key_of(event.key);
      if (code == kKeyRedraw) {
        scr_redraw();
      } else if (code != kKeyNone) {
        return code;
      }
    }
    pending = 0;
    con_pending_events(std_in, &pending);
  }
  return kKeyNone;
}

KeyCode kbd_poll_key() {
  KeyCode code = kbd_read_key();
  if (code == kKeyNone) os_sleep_ms(1);
  return code;
}

KeyCode kbd_wait_key() {
  // While the program waits, the user may look at the files it writes:
  // they hold every line written so far.
  write_stream_flush_all();
  for (;;) {
    KeyCode code = kbd_read_key();
    if (code != kKeyNone) return code;
    // No standard input at all waits for nothing: the same as its end.
    if (std_in == kNoHandle || con_input_ended(std_in)) {
      input_ran_out = true;
      if (!end_fatal) return kKeyNone;
      print_text(std_err, TXT("listsync: keyboard input ended while waiting for a key\n"));
      proc_exit(1);
    }
    // Asleep until a key comes (or a redraw is due, which the next read
    // makes): an idle question costs no CPU. An input that cannot be waited
    // on is polled, a millisecond between looks.
    if (con_wait_input(std_in, -1) != 0) os_sleep_ms(1);
  }
}

void kbd_set_end_fatal(bool fatal) { end_fatal = fatal; }

bool kbd_input_ran_out() { return input_ran_out; }
