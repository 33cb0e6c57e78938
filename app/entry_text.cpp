// Entry numbers, stamps and flag texts.
#include "app/entry_text.h"

#include <cstring>

#include "runtime/format.h"
#include "runtime/parse.h"
#include "runtime/text.h"

NumberNotation simple_notation = notation_hex;
NumberNotation group_notation = notation_hex;
char month_names[13][4];

namespace {

constexpr int kNumberTextSize = 15;
constexpr int kLabelSize = 20;
constexpr int kStampTextSize = 20;
constexpr int kAttributesSize = 10;
constexpr int kLettersSize = 35;
// The last year whose offset from 1980 fits the six-bit year field.
constexpr unsigned kLastStampYear = 2043;


const char* hex_text(unsigned value) {
  char* t = scratch_alloc(kNumberTextSize);
  fmt_text_n(t, kNumberTextSize, TXT("%x"), value);
  return t;
}

const char* decimal_text(unsigned value) {
  char* t = scratch_alloc(kNumberTextSize);
  fmt_text_n(t, kNumberTextSize, TXT("%u"), value);
  return t;
}

// An unsigned 16-bit decimal at p that must parse and lie in lo to hi; false
// when it does not. Inline: a stamp reads five of them, and every entry line
// has a stamp.
__attribute__((always_inline)) inline bool stamp_number(const char* p, const char** end,
                                                        unsigned lo, unsigned hi, unsigned* v) {
  uint16_t n = 0;
  if (parse_plain_u16(p, end, &n) != 0 || n < lo || n > hi) return false;
  *v = n;
  return true;
}

}  // namespace

void notations_reset() {
  simple_notation = notation_hex;
  group_notation = notation_hex;
}

const char* entry_number_text(EntryNumber n) {
  const NumberForm form = entry_number_form(n);
  return form.hex ? hex_text(form.value) : decimal_text(form.value);
}

const char* entry_number_alt_text(EntryNumber n) {
  if (simple_notation == notation_hex || in_hex_window(n)) return decimal_text(n);
  return hex_text(n);
}

const char* group_number_text(EntryNumber n) {
  // Anything but hexadecimal is decimal: the second family has no scaled form
  // (see group_notation).
  if (group_notation == notation_hex) return hex_text(n);
  return decimal_text(n);
}

const char* pass_number_text(EntryNumber n) {
  return group_pass ? group_number_text(n) : entry_number_text(n);
}

const char* entry_label(EntryNumber n) {
  const char* label = group_pass ? TXT("Grp.") : TXT("It");
  char* t = scratch_alloc(kLabelSize);
  fmt_text_n(t, kLabelSize, TXT("%s: %s"), label, pass_number_text(n));
  return t;
}

namespace {

// The month names by their three bytes (a name's bytes read as a number,
// the first lowest, 0 behind a shorter name): places for 32 hash values,
// probed one after the other, each with its name and month value (0: a free
// place). Filled from December down to January, a name taking the first
// free place, so that of two equal names the later month is found, as a
// search from December down finds it.
struct MonthIndex {
  uint32_t name[32];
  uint8_t month[32];
};
MonthIndex month_index;

constexpr unsigned month_place(uint32_t name) { return (name * 0x9E3779B1u) >> 27; }

uint32_t name_bytes(const char* c) {
  return static_cast<uint32_t>(static_cast<unsigned char>(c[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 16;
}

void month_index_fill() {
  month_index = MonthIndex{};
  for (unsigned k = 12; k >= 1; --k) {
    const char* n = month_names[k];
    // A name of more than three characters matches no stamp.
    if (n[3] != 0) continue;
    const uint32_t name = name_bytes(n);
    unsigned at = month_place(name);
    while (month_index.month[at] != 0 && month_index.name[at] != name) at = (at + 1) % 32;
    if (month_index.month[at] == 0) {
      month_index.name[at] = name;
      month_index.month[at] = static_cast<uint8_t>(k);
    }
  }
}

// The month value of the three bytes of name, 0 for none.
unsigned month_of(uint32_t name) {
  for (unsigned at = month_place(name);; at = (at + 1) % 32) {
    if (month_index.month[at] == 0) return 0;
    if (month_index.name[at] == name) return month_index.month[at];
  }
}

}  // namespace

void month_names_fill() {
  const char* text = text_unmask(TXT("---.Jan.Feb.Mar.Apr.May.Jun.Jul.Aug.Sep.Oct.Nov.Dec"));
  char* out = &month_names[0][0];
  // 51 characters and the NUL fill the 52 bytes exactly; the bound guards the
  // table should the text ever be longer.
  for (int i = 0; i < static_cast<int>(sizeof month_names); ++i) {
    char c = text[i];
    out[i] = c == '.' ? '\0' : c;
    if (c == '\0') break;
  }
  month_names[12][3] = '\0';
  month_index_fill();
}

const char* stamp_text(PackedStamp s) {
  char* t = scratch_alloc(kStampTextSize);
  const StampFields f = stamp_fields(s);
  fmt_text_n(t, kStampTextSize, TXT("%2i-%s-%i %02i:%02i"), f.day, f.month, f.year, f.hours,
             f.minutes);
  return t;
}

ReadStatus stamp_parse(const char* p, const char** stop, PackedStamp* stamp, ReadError* error) {
  const char* q = p;
  unsigned day = 0, month = 0, year = 0, hours = 0, minutes = 0;
  // A refusal names the date as a whole, or the time.
  if (!stamp_number(q, &q, 1, 31, &day)) return read_refuse_at(error, list_stamp, p);
  q = parse_skip_one(q);
  // Up to three characters, fewer where the text ends, found by their
  // bytes in the month index.
  char name[3] = {0, 0, 0};
  for (int i = 0; i < 3 && *q; ++i) name[i] = *q++;
  month = month_of(name_bytes(name));
  if (month == 0) return read_refuse_at(error, list_stamp, p);
  q = parse_skip_one(q);
  // Years after 2043 do not fit the year field; they are refused like years
  // before 1980 rather than stored as another year.
  if (!stamp_number(q, &q, 1980, kLastStampYear, &year)) return read_refuse_at(error, list_stamp, p);
  const char* time = q;
  if (!stamp_number(q, &q, 0, 23, &hours)) return read_refuse_at(error, list_stamp, time);
  q = parse_skip_one(q);
  if (!stamp_number(q, &q, 0, 59, &minutes)) return read_refuse_at(error, list_stamp, time);
  if (stop) *stop = q;
  *stamp = stamp_make(year, month, day, hours, minutes);
  return read_ok;
}

const char* attributes_text(uint16_t attributes) {
  char* t = scratch_alloc(kAttributesSize);
  char* o = t;
  static const char kGroup1[] = {0, 'L', 'P', 0};
  static const char kGroup2[] = {0, 'N', 'D', 0};
  static const char kGroup3[] = {0, 'T', 'a', 'A'};
  const char c1 = kGroup1[attributes & 3], c2 = kGroup2[(attributes >> 2) & 3],
             c3 = kGroup3[(attributes >> 4) & 3];
  if (c1) *o++ = c1;
  if (c2) *o++ = c2;
  if (c3) *o++ = c3;
  *o = '\0';
  return t;
}

uint16_t attributes_parse(const char* p, const char** stop, uint16_t* word) {
  const char* q = text_skip_blanks(p);
  unsigned a = 0;
  for (; *q && *q != ','; ++q) {
    switch (*q) {
      case 'L': a = (a & ~3u) | 1u; break;
      case 'P': a = (a & ~3u) | 2u; break;
      case 'N': a = (a & ~12u) | 4u; break;
      case 'D': a = (a & ~12u) | 8u; break;
      case 'T': a = (a & ~48u) | 16u; break;
      case 'a': a = (a & ~48u) | 32u; break;
      case 'A': a |= 48u; break;
      default: break;
    }
  }
  if (stop) *stop = q;
  if (word) *word = static_cast<uint16_t>(a);
  return static_cast<uint16_t>(a);
}

const char* letters_text(uint32_t letters) {
  char* t = scratch_alloc(kLettersSize);
  char* o = t;
  for (int k = 0; k < 32; ++k) {
    if (letters & (1u << k)) *o++ = static_cast<char>(k < 26 ? 'A' + k : '1' + (k - 26));
  }
  *o = '\0';
  return t;
}

uint32_t letters_parse(const char* p, const char** stop) {
  uint32_t set = 0;
  const char* q = p;
  for (; *q && *q != ','; ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c >= 'A' && c <= 'Z') {
      set |= 1u << (c - 'A');
    } else if (c >= 'a' && c <= 'z') {
      set |= 1u << (c - 'a');
    } else if (c >= '1' && c <= '6') {
      set |= 1u << (26 + (c - '1'));
    }
  }
  if (stop) *stop = q;
  return set;
}
