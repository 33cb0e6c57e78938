// The locale's character set and the cell widths of characters, from the C
// library's locale tables.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <wchar.h>

#include <cstring>

#include "platform/os.h"
#include "platform/stored_text.h"

namespace {

bool codeset_is_utf8(const char* codeset) {
  return codeset != nullptr && (strcasecmp(codeset, text_unmask(TXT("UTF-8"))) == 0 ||
                                strcasecmp(codeset, text_unmask(TXT("utf8"))) == 0);
}

// A locale whose character tables are UTF-8, for wcwidth: the user's own
// when it is UTF-8, else the built-in C.UTF-8; null when neither exists.
// Kept apart from the C library's global locale, which stays "C".
locale_t width_locale() {
  static locale_t loc = [] {
    locale_t own = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (own != static_cast<locale_t>(0) && codeset_is_utf8(nl_langinfo_l(CODESET, own))) return own;
    if (own != static_cast<locale_t>(0)) freelocale(own);
    return newlocale(LC_CTYPE_MASK, text_unmask(TXT("C.UTF-8")), static_cast<locale_t>(0));
  }();
  return loc;
}

}  // namespace

// Reads the user's locale and puts the C library's back as it was (a name
// too long to keep puts back "C", the locale every program starts in).
bool os_screen_utf8() {
  const char* before = setlocale(LC_CTYPE, nullptr);
  char saved[256];
  size_t n = before != nullptr ? strlen(before) : sizeof saved;
  if (n < sizeof saved) {
    memcpy(saved, before, n + 1);
  } else {
    memcpy(saved, text_unmask(TXT("C")), 2);
  }
  bool utf8 = setlocale(LC_CTYPE, "") != nullptr && codeset_is_utf8(nl_langinfo(CODESET));
  setlocale(LC_CTYPE, saved);
  return utf8;
}

int os_char_width(uint32_t code_point) {
  locale_t loc = width_locale();
  if (loc == static_cast<locale_t>(0)) return 1;
  locale_t previous = uselocale(loc);
  int width = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  return width;
}
