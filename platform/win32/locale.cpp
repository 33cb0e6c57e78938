// Windows keeps its console in code page 437: no text is read as UTF-8 and
// no character is wider than one cell.
#include "platform/os.h"

bool os_locale_utf8() { return false; }

int os_char_width(uint32_t) { return 1; }
