// Names fitted to the run's limits: a name within both limits is taken as
// it is found, a longer one is cut by its own rule, between characters.
#include "app/names.h"

#include <cstring>

#include "platform/utf8.h"
#include "runtime/text.h"

int name_fit(const char* name, int n, int max_chars) {
  const int length = n < 0 ? text_len(name) : n;
  // A name of no more bytes than either limit allows fits, whatever it holds.
  if (length <= max_chars && length <= kNameMaxBytes) return length;
  // The rule of the name's own bytes: a name inside its line is decided on
  // what the name holds, not on the rest of the line, nor on the locale.
  const bool utf8 = utf8_valid(name, length);
  const int cut = utf8_cut(name, max_chars, kNameMaxBytes, utf8);
  return cut < length ? cut : length;
}

void name_copy(char* dst, const char* src, int max_chars) {
  // A name within both limits, the common case, is copied as it is found;
  // only a longer one is measured by its rule.
  const int limit = max_chars < kNameMaxBytes ? max_chars : kNameMaxBytes;
  const void* nul = memchr(src, 0, static_cast<size_t>(limit) + 1);
  const int n = nul ? static_cast<int>(static_cast<const char*>(nul) - src)
                    : name_fit(src, -1, max_chars);
  memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = 0;
}

int name_copy_n(char* dst, const char* src, int n, int max_chars) {
  const int length = name_fit(src, n, max_chars);
  memcpy(dst, src, static_cast<size_t>(length));
  dst[length] = 0;
  return length;
}

bool name_cut(char* name, int max_chars) {
  const int limit = max_chars < kNameMaxBytes ? max_chars : kNameMaxBytes;
  if (memchr(name, 0, static_cast<size_t>(limit) + 1)) return false;  // within both limits
  const int n = name_fit(name, -1, max_chars);
  if (name[n] == 0) return false;
  name[n] = 0;
  return true;
}
