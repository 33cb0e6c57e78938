// The key decoder: bytes from a terminal, pipe or file into console key
// events (character in code page 437, PC set-1 scan code, virtual key,
// Shift / Ctrl / Alt state), for the sequences of xterm-compatible
// terminals. Pure: no system calls; the back ends feed it the bytes they
// read and flush it when no more come.
//
// Understood input:
//   printable ASCII; typed UTF-8, one key per character (its code point,
//   and its code page 437 byte where the code page has it; a broken
//   sequence is dropped); other bytes 128-255 as they are;
//   0x0D Enter, 0x09 Tab, 0x7F and 0x08 Backspace, a lone 0x1B Esc,
//   0x00 Ctrl+2, 0x01-0x1A Ctrl+letter, 0x1C-0x1F Ctrl+\ ] ^ _;
//   CSI A B C D H F, SS3 A B C D H F: arrows, Home, End;
//   CSI n ~: 1/7 Home, 2 Insert, 3 Delete, 4/8 End, 5 Page Up, 6 Page Down,
//   11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12;
//   SS3 P Q R S, CSI P Q R S, CSI [ A-E: F1-F4 (F5);  CSI Z: Shift+Tab;
//   CSI E: keypad 5;  modifiers as CSI 1;m X or CSI n;m ~ (m - 1: 1 Shift,
//   2 Alt, 4 Ctrl); CSI 27;m;c ~ and CSI c;m u: the character of code
//   point c with modifiers;
//   ESC x: Alt+x (timed input only).
// Unknown sequences are swallowed whole.
//
// Timed input (a terminal): a sequence is told from a lone Esc by time; the
// back end flushes the decoder when nothing follows within the short wait,
// and ESC followed by any other byte is Alt plus that key. Untimed input (a
// pipe or file): ESC followed by '[' or 'O' starts a sequence and anything
// else makes the ESC the Esc key; LF is Enter too, and the LF of a CR LF
// pair belongs to its CR, so a text file of answers reads naturally.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/utf8.h"

inline constexpr int kKeySeqMax = 32;
inline constexpr int kKeyDecodeMaxEvents = 4;  // at most per byte or flush

struct KeyDecoder {
  bool timed;
  uint8_t seq[kKeySeqMax];  // the escape sequence read so far, ESC first
  int len;                  // bytes in seq; 0 when no sequence is open
  bool overlong;            // longer than seq: swallowed up to its final byte
  bool after_cr;            // untimed: the last byte was CR
  char utf8[kUtf8MaxBytes];  // the UTF-8 character read so far
  int utf8_len;              // bytes in utf8; 0 when none is open
  uint32_t utf8_state;       // the state bits of its first byte (Alt after ESC)
};

void key_decode_reset(KeyDecoder& d, bool timed);
// Feeds one byte; writes the finished events to out (room for
// kKeyDecodeMaxEvents) and returns their number.
int key_decode_byte(KeyDecoder& d, uint8_t byte, ConInputEvent* out);
// True while bytes are held that more input may complete (a sequence or a
// UTF-8 character).
bool key_decode_pending(const KeyDecoder& d);
// No more bytes for now (the short wait passed, or the input ended): a lone
// ESC becomes the Esc key, ESC [ or ESC O Alt+[ / Alt+O (timed) or Esc and
// the character (untimed); other unfinished input is dropped.
int key_decode_flush(KeyDecoder& d, ConInputEvent* out);

// The key event of a character byte with extra state bits, as the decoder
// makes it (scan code and Shift of the US layout).
ConInputEvent key_char_event(uint8_t ch, uint32_t extra_state);
