#include "app/names.h"

#include "platform/utf8.h"
#include "runtime/text.h"

int name_fit(const char* name, int n, int max_chars) {
  const int length = n < 0 ? text_len(name) : n;
  // A name of no more bytes than either limit allows fits, whatever it holds.
  if (length <= max_chars && length <= kNameMaxBytes) return length;
  // The rule of the name's own bytes: a name inside its line is decided on
  // what the name holds, not on the rest of the line.
  const bool utf8 = utf8_locale && utf8_valid(name, length);
  const int cut = utf8_cut(name, max_chars, kNameMaxBytes, utf8);
  return cut < length ? cut : length;
}

void name_copy(char* dst, const char* src, int max_chars) {
  text_copy_n(dst, src, name_fit(src, -1, max_chars));
}

bool name_cut(char* name, int max_chars) {
  const int n = name_fit(name, -1, max_chars);
  if (name[n] == 0) return false;
  name[n] = 0;
  return true;
}
