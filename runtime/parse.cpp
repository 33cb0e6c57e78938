// The number parsers. None accepts '+' or a base prefix, none looks at what
// follows the number.
#include "runtime/parse.h"

#include "runtime/text.h"

namespace {

// The parsers keep their results in locals and store them once at the way
// out, and classify bytes by arithmetic and one table: they read every
// number of every list and database line. The classes are those of
// text.h (is_space, is_digit, is_hex_digit).
inline bool space(unsigned char c) { return c == ' ' || static_cast<unsigned>(c - 9) <= 4u; }

inline const char* skip_white(const char* s) {
  s = text_unmask(s);
  while (space(static_cast<unsigned char>(*s))) ++s;
  return s;
}

inline unsigned digit_value(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); }

// The value of each hexadecimal digit; 16 for every other byte.
struct HexValues {
  uint8_t of[256];
};
constexpr HexValues make_hex_values() {
  HexValues t{};
  for (int c = 0; c < 256; ++c) {
    t.of[c] = c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
              : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
              : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
                                     : 16;
  }
  return t;
}
constexpr HexValues kHexValues = make_hex_values();

// The hexadecimal parsers differ only in width: top is the lowest value
// whose top four bits are in use.
int parse_hex(const char* text, const char** end, uint32_t top, uint32_t* value) {
  const char* s = skip_white(text);
  const char* first = s;
  uint32_t v = 0;
  for (unsigned d; (d = kHexValues.of[static_cast<unsigned char>(*s)]) < 16; ++s) {
    if (v >= top) {
      if (value) *value = v;  // the digits read so far
      return 1;
    }
    v = v * 16 + d;
  }
  if (value) *value = v;
  if (end) *end = s;
  return s != first ? 0 : 2;
}

}  // namespace

int parse_i32(const char* text, const char** end, int32_t* value) {
  const char* s = skip_white(text);
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  }
  const char* first = s;
  // Built negatively, so that the most negative value can be read.
  int64_t v = 0;
  for (unsigned d; (d = digit_value(*s)) <= 9; ++s) {
    const int64_t next = v * 10 - static_cast<int64_t>(d);
    if (next < INT32_MIN) {
      if (value) *value = static_cast<int32_t>(v);  // the digits read so far
      return 1;
    }
    v = next;
  }
  if (!negative) {
    if (v == INT32_MIN) {
      if (value) *value = INT32_MIN;
      return 1;
    }
    v = -v;
  }
  if (value) *value = static_cast<int32_t>(v);
  if (end) *end = s;
  return s != first ? 0 : 2;
}

int parse_u16(const char* text, const char** end, uint16_t* value) {
  const char* s = skip_white(text);
  const char* first = s;
  uint32_t v = 0;
  for (unsigned d; (d = digit_value(*s)) <= 9; ++s) {
    uint32_t next = v * 10 + d;
    if (next > 65535) {
      if (value) *value = static_cast<uint16_t>(next);  // the low 16 bits
      return 1;
    }
    v = next;
  }
  if (value) *value = static_cast<uint16_t>(v);
  if (end) *end = s;
  return s != first ? 0 : 2;
}

int parse_i16(const char* text, const char** end, int16_t* value) {
  if (value) *value = 0;
  const char* s = skip_white(text);
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  }
  const char* after = s;
  uint16_t magnitude = 0;
  int r = parse_u16(s, &after, &magnitude);
  if (r == 2 && end) *end = after;
  if (r != 0) return r;
  if (end) *end = after;
  if (magnitude > (negative ? 32768u : 32767u)) return 1;
  if (value) *value = static_cast<int16_t>(negative ? -static_cast<int32_t>(magnitude) : magnitude);
  return 0;
}

int parse_hex32(const char* text, const char** end, uint32_t* value) {
  return parse_hex(text, end, 0x10000000u, value);
}

int parse_hex16(const char* text, const char** end, uint16_t* value) {
  uint32_t v = 0;
  int r = parse_hex(text, end, 0x1000u, &v);
  if (value) *value = static_cast<uint16_t>(v);
  return r;
}

// Reads a decimal fraction as an integer scaled by 10^decimals, rounded
// half away from zero.
int parse_fixed(const char* text, const char** end, int decimals, int32_t* value) {
  const char* s = skip_white(text);
  const char* start = s;
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  }
  int digits = 0;
  while (is_digit(static_cast<unsigned char>(*s))) ++s, ++digits;
  if (*s == '.') {
    ++s;
    while (is_digit(static_cast<unsigned char>(*s))) ++s, ++digits;
  }
  if (end) *end = s;
  if (digits > 80) return 1;
  if (digits == 0) return 2;

  // Sign, at most 80 digits, the point, ten zeros and the NUL: 93 bytes.
  char work[100];
  int n = 0;
  bool has_point = false;
  for (const char* p = start; p < s; ++p) {
    if (*p == '.') has_point = true;
    work[n++] = *p;
  }
  if (!has_point) work[n++] = '.';
  for (int i = 0; i < 10; ++i) work[n++] = '0';
  work[n] = 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;

  char* point = work;
  while (*point != '.') ++point;
  bool round_up = point[1 + decimals] >= '5';
  point[1 + decimals] = 0;
  mem_move(point + 1, point, decimals + 1);  // the point goes, the NUL moves along

  int32_t v = 0;
  int r = parse_i32(work, nullptr, &v);
  if (r == 0 && round_up) {
    // Away from zero by the sign of the text, so that "-0.5" gives -1.
    if (negative) {
      if (v == INT32_MIN) r = 1; else --v;
    } else {
      if (v == INT32_MAX) r = 1; else ++v;
    }
  }
  if (value) *value = v;
  return r;
}
