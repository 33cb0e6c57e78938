// The six number parsers against a plain reference reading: the same result
// code, the same value when one was read, and a stop position inside the
// text; the parsers of texts in the program's buffers give what they give.
//
// Input: byte 0 selects the parser (low 3 bits) and, for the fixed-point
// parser, the decimals (-2 to 13, clamped by the parser to 0 to 9); the rest
// is the text.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "runtime/parse.h"
#include "runtime/text.h"

namespace {

constexpr int64_t kSaturate = int64_t{1} << 40;

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits of the base at s (saturating); *count receives their number.
int64_t read_digits(const char*& s, bool hex, int* count) {
  int64_t v = 0;
  *count = 0;
  for (int d; (d = digit_value(*s, hex)) >= 0; ++s) {
    v = v * (hex ? 16 : 10) + d;
    if (v > kSaturate) v = kSaturate;
    ++*count;
  }
  return v;
}

// Reference result of the unsigned and hexadecimal readers.
int ref_unsigned(const char* text, bool hex, int64_t max, int64_t* value) {
  const char* s = text_skip_blanks(text);
  int count = 0;
  *value = read_digits(s, hex, &count);
  if (count == 0) return 2;
  return *value > max ? 1 : 0;
}

int ref_signed(const char* text, bool skip_after_sign, int64_t min, int64_t max, int64_t* value) {
  const char* s = text_skip_blanks(text);
  bool negative = *s == '-';
  if (negative) ++s;
  if (skip_after_sign) s = text_skip_blanks(s);
  int count = 0;
  int64_t v = read_digits(s, false, &count);
  if (count == 0) return 2;
  *value = negative ? -v : v;
  return (*value < min || *value > max) ? 1 : 0;
}

// Reference of the fixed-point reader: the digits with the point moved by
// decimals, rounded half away from zero by the first digit dropped.
int ref_fixed(const char* text, int decimals, int64_t* value) {
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  const char* s = text_skip_blanks(text);
  bool negative = *s == '-';
  if (negative) ++s;
  int before = 0, after = 0;
  const char* int_part = s;
  read_digits(s, false, &before);
  const char* frac = s;
  if (*s == '.') {
    frac = ++s;
    read_digits(s, false, &after);
  }
  if (before + after > 80) return 1;
  if (before + after == 0) return 2;
  // Without integer digits and with no decimals kept, the cut copy holds no
  // digit: the reading step gives 2 (the ".5" case of the contract).
  if (before == 0 && decimals == 0) return 2;
  int64_t v = 0;
  for (int i = 0; i < before; ++i) {
    v = v * 10 + (int_part[i] - '0');
    if (v > kSaturate) v = kSaturate;
  }
  for (int i = 0; i < decimals; ++i) {
    v = v * 10 + (i < after ? frac[i] - '0' : 0);
    if (v > kSaturate) v = kSaturate;
  }
  if (decimals < after && frac[decimals] >= '5') ++v;
  *value = negative ? -v : v;
  return (*value < INT32_MIN || *value > INT32_MAX) ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int which = data[0] & 7;
  const int decimals = (data[0] >> 4) - 2;
  fuzz::Text text(data + 1, size - 1);
  const char* const begin = text.p;
  const char* end = begin;
  int64_t want = 0;
  int r = 0;
  int ref = 0;
  int64_t got = 0;
  switch (which) {
    case 0: {
      int32_t v = 0;
      r = parse_i32(begin, &end, &v);
      got = v;
      ref = ref_signed(begin, false, INT32_MIN, INT32_MAX, &want);
      break;
    }
    case 1: {
      int16_t v = 0;
      r = parse_i16(begin, &end, &v);
      got = v;
      ref = ref_signed(begin, true, INT16_MIN, INT16_MAX, &want);
      break;
    }
    case 2: {
      uint16_t v = 0;
      r = parse_u16(begin, &end, &v);
      got = v;
      ref = ref_unsigned(begin, false, 0xFFFF, &want);
      break;
    }
    case 3: {
      uint32_t v = 0;
      r = parse_hex32(begin, &end, &v);
      got = v;
      ref = ref_unsigned(begin, true, 0xFFFFFFFFll, &want);
      break;
    }
    case 4: {
      uint16_t v = 0;
      r = parse_hex16(begin, &end, &v);
      got = v;
      ref = ref_unsigned(begin, true, 0xFFFF, &want);
      break;
    }
    default: {
      int32_t v = 0;
      r = parse_fixed(begin, &end, decimals, &v);
      got = v;
      ref = ref_fixed(begin, decimals, &want);
      break;
    }
  }
  if (r != ref || (r == 0 && got != want)) {
    std::fprintf(stderr, "parser %d: result %d value %lld, reference %d value %lld\n", which, r,
                 static_cast<long long>(got), ref, static_cast<long long>(want));
    FUZZ_CHECK(!"the parser reads as the reference does");
  }
  FUZZ_CHECK(end >= begin && end <= begin + text.len);
  // The optional outputs are optional.
  switch (which) {
    case 0: FUZZ_CHECK(parse_i32(begin, nullptr, nullptr) == r); break;
    case 1: FUZZ_CHECK(parse_i16(begin, nullptr, nullptr) == r); break;
    case 2: FUZZ_CHECK(parse_u16(begin, nullptr, nullptr) == r); break;
    case 3: FUZZ_CHECK(parse_hex32(begin, nullptr, nullptr) == r); break;
    case 4: FUZZ_CHECK(parse_hex16(begin, nullptr, nullptr) == r); break;
    default: FUZZ_CHECK(parse_fixed(begin, nullptr, decimals, nullptr) == r); break;
  }
  // The parsers of texts in the program's buffers read as the others do.
  const char* plain_end = begin;
  int64_t plain = 0;
  int pr = r;
  switch (which) {
    case 0: {
      int32_t v = 0;
      pr = parse_plain_i32(begin, &plain_end, &v);
      plain = v;
      break;
    }
    case 1: {
      int16_t v = 0;
      pr = parse_plain_i16(begin, &plain_end, &v);
      plain = v;
      break;
    }
    case 2: {
      uint16_t v = 0;
      pr = parse_plain_u16(begin, &plain_end, &v);
      plain = v;
      break;
    }
    case 3: {
      uint32_t v = 0;
      pr = parse_plain_hex32(begin, &plain_end, &v);
      plain = v;
      break;
    }
    case 4: {
      uint16_t v = 0;
      pr = parse_plain_hex16(begin, &plain_end, &v);
      plain = v;
      break;
    }
    default: plain = got; plain_end = end; break;
  }
  FUZZ_CHECK(pr == r && plain == got && plain_end == end);
  return 0;
}
