// Edit masks: the picture text of an input field. A mask says which
// characters a field accepts at each position, which positions may be left
// out, which fixed texts stand between them, whether letters are turned to
// upper case and whether typed characters are shown.
//
// Mask language (one character at a time):
//   digits      a count for the next element (only one pending count)
//   space, tab  ignored            ~  auto-exit (the editor returns on change)
//   $  hide the following elements (asterisks)   *  show them again
//   U  upper-case the following letters          L  stop upper-casing
//   A a  letter      N n  digit      E e  letter or digit   X x  printable
//   [..] (..)  a set of characters (either letter case)    '..'  a literal
// A lower-case element letter and "(" make optional positions.
//
// Values are read by their rule (platform/utf8.h): a position takes one
// character, one to four bytes of a UTF-8 value or one byte of any other.
// The classes are those of ASCII; a character beyond ASCII (a byte 128-255
// or a UTF-8 character) is printable, no letter and no digit, never
// upper-cased; a set holds a byte 128-255 when its text does, never a UTF-8
// character.
#pragma once

// Element kinds.
enum MaskKind {
  kMaskEnd = 0,
  kMaskLiteral = 1,
  kMaskSet = 2,
  kMaskLetter = 3,
  kMaskDigit = 4,
  kMaskAlnum = 5,
  kMaskPrintable = 6,
};

struct MaskElement {
  int kind;         // MaskKind
  int visible;      // 1: the value's character is shown; 0: an asterisk
  int upper;        // 1: a lower-case letter accepted here becomes upper case
  int optional;     // 1: the position may be left out of the value
  int text_offset;  // literal and set: offset of the opening quote or bracket
};

inline constexpr int kMaskMaxElements = 256;

struct EditMask {
  const char* text;  // the picture text; literals and sets point into it
  MaskElement elements[kMaskMaxElements + 1];  // then an end marker
  int auto_exit;      // set by "~"
  int display_width;  // literals count their length, other elements 1
};

// MaskCheck results.
enum MaskCheck {
  kMaskEmpty = 0,       // the text is empty and a required position is left
  kMaskComplete = 1,    // every required position filled, nothing left over
  kMaskIncomplete = 2,  // not empty, but ran out before a required position
  kMaskInvalid = 3,     // a character fits no element, or is left over
};

// Parses text (plain, not a stored text) into mask. Returns 0, or 1 when the
// mask is invalid: an unknown character, a second pending count, a count
// that overflows, an empty or unclosed set or literal, more than 256
// elements. The mask keeps pointing into text.
int mask_parse(const char* text, EditMask* mask);

// Checks text against the mask, greedily without backtracking.
int mask_check(const EditMask& mask, const char* text);

// Renders value through the mask into display, which holds cap bytes: one
// output per element, a value character with all its bytes (the display
// never holds more elements than the display width; it is cut at cap - 1,
// between characters). Letters accepted at upper-casing positions are turned
// to upper case in value itself. Empty positions show the form's fill
// character (a byte of the code page), or a blank when display_only is set.
// Returns the cursor offset: the display index of the value position
// edit_pos (a byte index at a character boundary), or of the first empty
// position when edit_pos is the value's length, else the display length.
// fill_start (optional) receives the display index of the first empty
// position, or the display length: before it the display holds the value's
// characters and literals, from it on only empty positions and literals.
int mask_render(const EditMask& mask, char* value, int edit_pos, int display_only,
                char* display, int cap, int* fill_start = nullptr);

// Length of a literal's or set's text between its delimiters; 0 when empty
// or unclosed, and for the other kinds.
int mask_text_length(const EditMask& mask, const MaskElement& element);

// A character of a value as the functions below take it: a byte 1-255 (an
// ASCII character, or a byte of a value read byte by byte), or
// kMaskUnicode plus the code point of a UTF-8 character beyond ASCII.
inline constexpr int kMaskUnicode = 0x1000000;

// 1 when the set element accepts ch: the upper-case or the lower-case form
// of ch occurs in the set's text. Character 0 and UTF-8 characters are never
// accepted.
int mask_set_contains(const EditMask& mask, const MaskElement& element, int ch);

// 1 when ch fits the element (literals and the end marker accept nothing).
int mask_fits(const EditMask& mask, const MaskElement& element, int ch);
