// The number parsers. None accepts '+' or a base prefix, none looks at what
// follows the number.
#include "runtime/parse.h"

#include "runtime/text.h"


// Reads a decimal fraction as an integer scaled by 10^decimals, rounded
// half away from zero.
int parse_fixed(const char* text, const char** end, int decimals, int32_t* value) {
  const char* s = parse_detail::skip_white<true>(text);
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
