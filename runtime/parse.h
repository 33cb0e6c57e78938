// Number parsers. Each skips leading white space, reads digits of its kind,
// reports where it stopped (end, optional) and stores the value (optional).
// Result: 0 read and fits, 1 too large, 2 no digit.
#pragma once

#include <cstdint>

#include "runtime/text.h"

inline int parse_i32(const char* text, const char** end, int32_t* value);
inline int parse_i16(const char* text, const char** end, int16_t* value);
inline int parse_u16(const char* text, const char** end, uint16_t* value);
inline int parse_hex32(const char* text, const char** end, uint32_t* value);
inline int parse_hex16(const char* text, const char** end, uint16_t* value);
int parse_fixed(const char* text, const char** end, int decimals, int32_t* value);
// The same parsers for a text that is no stored text (a line in a buffer of
// the program's): the same results, with nothing to unmask.
inline int parse_plain_i32(const char* text, const char** end, int32_t* value);
inline int parse_plain_i16(const char* text, const char** end, int16_t* value);
inline int parse_plain_u16(const char* text, const char** end, uint16_t* value);
inline int parse_plain_hex32(const char* text, const char** end, uint32_t* value);
inline int parse_plain_hex16(const char* text, const char** end, uint16_t* value);

// Steps over the one separator character in front of the next field (a
// blank, comma or slash of an entry or database line), but never over the
// end of the text.
inline const char* parse_skip_one(const char* p) { return *p ? p + 1 : p; }

// ---- definitions of the inline parsers ------------------------------------------

namespace parse_detail {

// The parsers keep their results in locals and store them once at the way
// out, and classify bytes by arithmetic and one table; they are defined
// here so that the readers of list and database lines, which call them for
// every number of every line, have them inline. The classes are those of
// text.h (is_space, is_digit, is_hex_digit). Unmask: the text may be a
// stored text (the parse_ ones); the parse_plain_ ones are for a text in a
// buffer of the program's, which never is one.
inline bool space(unsigned char c) { return c == ' ' || static_cast<unsigned>(c - 9) <= 4u; }

template <bool Unmask>
inline const char* skip_white(const char* s) {
  if constexpr (Unmask) s = text_unmask(s);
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
inline constexpr HexValues kHexValues = make_hex_values();

// The hexadecimal parsers differ only in width: top is the lowest value
// whose top four bits are in use.
template <bool Unmask>
inline int hex(const char* text, const char** end, uint32_t top, uint32_t* value) {
  const char* s = skip_white<Unmask>(text);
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

template <bool Unmask>
inline int i32(const char* text, const char** end, int32_t* value) {
  const char* s = skip_white<Unmask>(text);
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

template <bool Unmask>
inline int u16(const char* text, const char** end, uint16_t* value) {
  const char* s = skip_white<Unmask>(text);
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

template <bool Unmask>
inline int i16(const char* text, const char** end, int16_t* value) {
  if (value) *value = 0;
  const char* s = skip_white<Unmask>(text);
  bool negative = false;
  if (*s == '-') {
    negative = true;
    ++s;
  }
  const char* after = s;
  uint16_t magnitude = 0;
  int r = u16<Unmask>(s, &after, &magnitude);
  if (r == 2 && end) *end = after;
  if (r != 0) return r;
  if (end) *end = after;
  if (magnitude > (negative ? 32768u : 32767u)) return 1;
  if (value) *value = static_cast<int16_t>(negative ? -static_cast<int32_t>(magnitude) : magnitude);
  return 0;
}

template <bool Unmask>
inline int hex16(const char* text, const char** end, uint16_t* value) {
  uint32_t v = 0;
  int r = hex<Unmask>(text, end, 0x1000u, &v);
  if (value) *value = static_cast<uint16_t>(v);
  return r;
}

}  // namespace parse_detail

inline int parse_i32(const char* text, const char** end, int32_t* value) {
  return parse_detail::i32<true>(text, end, value);
}
inline int parse_u16(const char* text, const char** end, uint16_t* value) {
  return parse_detail::u16<true>(text, end, value);
}
inline int parse_hex32(const char* text, const char** end, uint32_t* value) {
  return parse_detail::hex<true>(text, end, 0x10000000u, value);
}
inline int parse_hex16(const char* text, const char** end, uint16_t* value) {
  return parse_detail::hex16<true>(text, end, value);
}
inline int parse_i16(const char* text, const char** end, int16_t* value) {
  return parse_detail::i16<true>(text, end, value);
}

inline int parse_plain_i32(const char* text, const char** end, int32_t* value) {
  return parse_detail::i32<false>(text, end, value);
}
inline int parse_plain_u16(const char* text, const char** end, uint16_t* value) {
  return parse_detail::u16<false>(text, end, value);
}
inline int parse_plain_hex32(const char* text, const char** end, uint32_t* value) {
  return parse_detail::hex<false>(text, end, 0x10000000u, value);
}
inline int parse_plain_hex16(const char* text, const char** end, uint16_t* value) {
  return parse_detail::hex16<false>(text, end, value);
}
inline int parse_plain_i16(const char* text, const char** end, int16_t* value) {
  return parse_detail::i16<false>(text, end, value);
}
