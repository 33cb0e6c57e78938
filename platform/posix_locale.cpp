// The locale's character set and the cell widths of characters, from the C
// library's locale tables.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <wchar.h>

#include "platform/os.h"
#include "runtime/text.h"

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

bool os_locale_utf8() {
  const char* before = setlocale(LC_CTYPE, nullptr);
  char saved[64];
  int n = 0;
  if (before != nullptr) {
    for (; before[n] != 0 && n < static_cast<int>(sizeof saved) - 1; ++n) saved[n] = before[n];
  }
  saved[n] = 0;
  bool utf8 = setlocale(LC_CTYPE, "") != nullptr && codeset_is_utf8(nl_langinfo(CODESET));
  setlocale(LC_CTYPE, before != nullptr ? saved : "C");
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
