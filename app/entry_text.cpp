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

bool in_hex_window(EntryNumber n) { return n >= 0x1000 && n <= 0x1FFF; }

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
  if (parse_u16(p, end, &n) != 0 || n < lo || n > hi) return false;
  *v = n;
  return true;
}

}  // namespace

void notations_reset() {
  simple_notation = notation_hex;
  group_notation = notation_hex;
}

const char* entry_number_text(EntryNumber n) {
  if (simple_notation == notation_hex || in_hex_window(n)) return hex_text(n);
  if (simple_notation == notation_decimal) return decimal_text(n);
  return decimal_text(static_cast<uint32_t>(n) * 16u);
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
}

const char* stamp_text(PackedStamp s) {
  char* t = scratch_alloc(kStampTextSize);
  const unsigned seconds = stamp_seconds(s);
  fmt_text_n(t, kStampTextSize, TXT("%2i-%s-%i %02i:%02i"), stamp_day(s),
             month_names[stamp_month(s) > 12 ? 0 : stamp_month(s)], stamp_year(s), seconds / 3600,
             (seconds / 60) % 60);
  return t;
}

ReadStatus stamp_parse(const char* p, const char** stop, PackedStamp* stamp, ReadError* error) {
  const char* q = p;
  unsigned day = 0, month = 0, year = 0, hours = 0, minutes = 0;
  // A refusal names the date as a whole, or the time.
  if (!stamp_number(q, &q, 1, 31, &day)) return read_refuse_at(error, list_stamp, p);
  q = parse_skip_one(q);
  char name[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3 && *q; ++i) name[i] = *q++;
  // Both sides are four bytes, NUL-padded behind their characters: equal
  // bytes are equal texts.
  for (unsigned k = 12; k >= 1 && month == 0; --k) {
    if (memcmp(name, month_names[k], 4) == 0) month = k;
  }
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
