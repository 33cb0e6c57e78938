// The characters of a text by its rule: UTF-8 decoded and encoded (overlong
// forms, surrogates and code points beyond U+10FFFF refused), counted, cut
// between characters and measured in screen cells.
#include "platform/utf8.h"

#include "platform/os.h"

bool utf8_screen = false;

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

Utf8WidthSource width_source = os_char_width;

}  // namespace

int utf8_decode(const char* s, int n, uint32_t* code_point) {
  if (n <= 0) return 0;
  const unsigned char lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  int length;
  uint32_t cp;
  // The range of the second byte, which rules out overlong forms,
  // surrogates and code points above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (i >= n) return 0;
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (i == 1 ? (b < low || b > high) : !continuation(b)) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  *code_point = cp;
  return length;
}

int utf8_encode(uint32_t cp, char* dst) {
  if (cp < 0x80) {
    dst[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (cp >> 6));
    dst[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    dst[0] = static_cast<char>(0xE0 | (cp >> 12));
    dst[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    dst[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  dst[0] = static_cast<char>(0xF0 | (cp >> 18));
  dst[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  dst[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  dst[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

bool utf8_valid(const char* text, int n) {
  const char* p = text;
  const char* end = n < 0 ? nullptr : text + n;
  for (;;) {
    // ASCII runs are the common case: skip them a byte at a time without
    // decoding.
    while (p != end && *p != 0 && static_cast<unsigned char>(*p) < 0x80) ++p;
    if (p == end || *p == 0) return true;
    uint32_t cp;
    const int k = utf8_decode(p, end ? static_cast<int>(end - p) : kUtf8MaxBytes, &cp);
    if (k <= 0) return false;
    p += k;
  }
}

Utf8Char utf8_next(const char* s, bool utf8) {
  const unsigned char b = static_cast<unsigned char>(*s);
  if (b == 0) return Utf8Char{0, 0, false};
  if (b < 0x80 || !utf8) return Utf8Char{1, b, false};
  uint32_t cp;
  const int n = utf8_decode(s, kUtf8MaxBytes, &cp);
  if (n <= 0) return Utf8Char{1, b, false};
  return Utf8Char{n, cp, true};
}

int utf8_char_before(const char* text, int pos, bool utf8) {
  if (pos <= 0) return 0;
  if (!utf8) return 1;
  int start = pos - 1;
  while (start > 0 && pos - start < kUtf8MaxBytes &&
         continuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  // The bytes from start must make exactly one character ending at pos;
  // otherwise the last byte stands alone, as utf8_next reads it.
  return utf8_char_len(text + start, true) == pos - start ? pos - start : 1;
}

int utf8_count(const char* text, bool utf8) {
  int count = 0;
  for (int n; (n = utf8_char_len(text, utf8)) > 0; text += n) ++count;
  return count;
}

int utf8_cut(const char* text, int max_chars, int max_bytes, bool utf8) {
  int length = 0;
  for (int chars = 0; chars < max_chars; ++chars) {
    const int n = utf8_char_len(text + length, utf8);
    if (n == 0 || length + n > max_bytes) break;
    length += n;
  }
  return length;
}

int utf8_trim_partial(const char* text, int len) {
  int p = 0;
  while (p < len) {
    if (static_cast<unsigned char>(text[p]) < 0x80) {
      ++p;
      continue;
    }
    uint32_t cp;
    const int n = utf8_decode(text + p, len - p, &cp);
    if (n == 0) return p;   // the unfinished last character
    if (n < 0) return len;  // not UTF-8: every byte is a character
    p += n;
  }
  return len;
}

int utf8_width(uint32_t code_point) { return width_source(code_point) == 2 ? 2 : 1; }

uint32_t utf8_shown(uint32_t code_point) {
  return width_source(code_point) >= 1 ? code_point : kUtf8Replacement;
}

int utf8_text_cells(const char* text, int n) {
  int i = 0;
  while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  if (i == n) return n;
  return i + utf8_cells(text + i, n - i, utf8_screen && utf8_valid(text + i, n - i));
}

void utf8_set_width_source(Utf8WidthSource source) {
  width_source = source ? source : os_char_width;
}

int utf8_cells(const char* text, int n, bool utf8) {
  int cells = 0;
  int pos = 0;
  while (n < 0 || pos < n) {
    // A byte below 0x80 is one cell by either rule.
    if (text[pos] != 0 && static_cast<unsigned char>(text[pos]) < 0x80) {
      ++cells;
      ++pos;
      continue;
    }
    const Utf8Char c = utf8_next(text + pos, utf8);
    if (c.bytes == 0) break;
    pos += c.bytes;
    cells += c.unicode ? utf8_width(c.code) : 1;
  }
  return cells;
}
