// Entry numbers, stamps and flag texts: the small values of an entry line in
// their stored and their textual forms. The writers return short texts carved
// from the ScratchRing (valid until the ring wraps: use them at once); the
// readers parse from a position inside an entry line and report where they
// stopped, so that the line readers can go on from there.
#pragma once

#include <cstdint>

#include "app/run_state.h"

// How a family writes its entry numbers in the list file. The values are
// those of the list format's history (0, 2, 4).
enum NumberNotation : uint8_t {
  notation_hex = 0,      // hexadecimal digits
  notation_decimal = 2,  // decimal digits
  notation_scaled = 4,   // decimal digits of the number times 16
};
// simple_notation governs first-family numbers and group members;
// group_notation the second family. Set by notations_reset and the section
// scan, constant during the passes. group_notation is never notation_scaled:
// the section scan maps the scaled word of a group header to decimal, because
// group numbers use the full 16 bits and 16 times them does not read back.
extern NumberNotation simple_notation;
extern NumberNotation group_notation;

// Date and time: seconds of the day in bits 0-16, day in 17-21, month in
// 22-25, year - 1980 in 26-31.
using PackedStamp = uint32_t;

// Builds a PackedStamp; the caller keeps the fields within their widths.
inline PackedStamp stamp_make(unsigned year, unsigned month, unsigned day, unsigned hours,
                              unsigned minutes) {
  return ((((year - 1980u) << 4 | month) << 5 | day) << 17) | ((hours * 60u + minutes) * 60u);
}
inline unsigned stamp_day(PackedStamp s) { return (s >> 17) & 31u; }
inline unsigned stamp_month(PackedStamp s) { return (s >> 22) & 15u; }
inline unsigned stamp_year(PackedStamp s) { return (s >> 26) + 1980u; }
inline unsigned stamp_seconds(PackedStamp s) { return s & 0x1FFFFu; }

// Thirteen slots of a three-character name and its NUL; slot k is the name
// of month value k (slot 0 for the month value 0, never read back).
extern char month_names[13][4];
void month_names_fill();  // once at start, from the stored month text

void notations_reset();  // both notations become notation_hex

// Number texts (15 bytes of the ring each).
// First family in simple_notation; 0x1000-0x1FFF always in hexadecimal.
const char* entry_number_text(EntryNumber n);
// The other base, never scaled: decimal when the written form is hexadecimal.
const char* entry_number_alt_text(EntryNumber n);
// Second family in group_notation (hexadecimal or decimal).
const char* group_number_text(EntryNumber n);
// group_number_text while group_pass, else entry_number_text.
const char* pass_number_text(EntryNumber n);
// Family label and pass_number_text, for the progress rows (20 bytes).
const char* entry_label(EntryNumber n);

// The values of a stamp's directives ("%2i-%s-%i %02i:%02i"), in their
// order: day, month name, year, hours and minutes. The line writers put
// them into their own formats; stamp_text writes the stamp alone.
struct StampFields {
  unsigned day;
  const char* month;  // a month name of month_names (slot 0 for a month above 12)
  unsigned year;
  unsigned hours;
  unsigned minutes;
};
inline StampFields stamp_fields(PackedStamp s) {
  const unsigned seconds = stamp_seconds(s);
  const unsigned month = stamp_month(s);
  return {stamp_day(s), month_names[month > 12 ? 0 : month], stamp_year(s), seconds / 3600,
          (seconds / 60) % 60};
}

// How entry_number_text writes a first-family number: in hexadecimal
// (simple_notation hex, or the number in 0x1000-0x1FFF), or as the decimal
// value (the number, or 16 times it when scaled). The writers' formats take
// the value with "%x" or "%u".
struct NumberForm {
  bool hex;
  unsigned value;
};
// The first family's numbers that are always written in hexadecimal.
inline bool in_hex_window(EntryNumber n) { return n >= 0x1000 && n <= 0x1FFF; }
// Inline: the group writer takes it for every member.
inline NumberForm entry_number_form(EntryNumber n) {
  if (simple_notation == notation_hex || in_hex_window(n)) return {true, n};
  if (simple_notation == notation_decimal) return {false, n};
  return {false, static_cast<uint32_t>(n) * 16u};
}

// Day, month name, year, hours and minutes (20 bytes); stamp_parse reads it
// back to the same value (seconds dropped) for every stamp whose day is 1 to
// 31 and whose month is 1 to 12.
const char* stamp_text(PackedStamp s);
// Reads a stamp text at p into *stamp; *stop (optional) receives the position
// behind the minutes. A malformed stamp (day outside 1-31, unknown or slot-0
// month name, year before 1980 or after 2043, hours above 23, minutes above
// 59, a missing number) gives read_refused with the stamp fault and
// list_line_number in *error, and leaves *stamp and *stop as they were.
ReadStatus stamp_parse(const char* p, const char** stop, PackedStamp* stamp, ReadError* error);

// Attribute word, bits 0-5: codes L/P, N/D, T/a/A (10 bytes).
const char* attributes_text(uint16_t attributes);
// Reads the attribute field up to the next "," or the end; never fails.
// *stop and *word are optional; the result is the attribute word.
uint16_t attributes_parse(const char* p, const char** stop, uint16_t* word);
// Letter set: bits 0-25 "A"-"Z", bits 26-31 "1"-"6" (35 bytes).
const char* letters_text(uint32_t letters);
// Reads the letter field up to the next "," or the end; never fails.
uint32_t letters_parse(const char* p, const char** stop);
