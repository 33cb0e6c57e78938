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

// Renders value through the mask into display, which holds cap bytes (the
// display is never longer than the display width; it is cut at cap - 1).
// Letters accepted at upper-casing positions are turned to upper case in
// value itself. Empty positions show the form's fill character, or a blank
// when display_only is set. Returns the cursor offset: the display index of
// the value position edit_pos, or of the first empty position when edit_pos
// is the value's length, else the display length.
int mask_render(const EditMask& mask, char* value, int edit_pos, int display_only,
                char* display, int cap);

// Length of a literal's or set's text between its delimiters; 0 when empty
// or unclosed, and for the other kinds.
int mask_text_length(const EditMask& mask, const MaskElement& element);

// 1 when the set element accepts ch: the upper-case or the lower-case form
// of ch occurs in the set's text. Character 0 is never accepted.
int mask_set_contains(const EditMask& mask, const MaskElement& element, int ch);

// 1 when ch fits the element (literals and the end marker accept nothing).
int mask_fits(const EditMask& mask, const MaskElement& element, int ch);
