// The Windows console shows any character through its wide-character
// calls, so a UTF-8 text is always shown as its characters; the cells a
// character takes come from the system's character types.
#include <windows.h>

#include "platform/os.h"

bool os_screen_utf8() { return true; }

// A console cell holds one UTF-16 unit: a character beyond the Basic
// Multilingual Plane cannot stand in one and is not shown (-1). Controls and
// code points without a character cannot be shown either; marks that join
// the character before them take no cell; fullwidth forms, ideographs, kana
// and Hangul take two (halfwidth forms one), as the console gives them a
// leading and a trailing cell.
int os_char_width(uint32_t code_point) {
  if (code_point > 0xFFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return -1;
  const WCHAR c = static_cast<WCHAR>(code_point);
  WORD type1 = 0;
  WORD type3 = 0;
  if (!GetStringTypeW(CT_CTYPE1, &c, 1, &type1) || !GetStringTypeW(CT_CTYPE3, &c, 1, &type3)) {
    return 1;
  }
  if ((type1 & C1_DEFINED) == 0 || (type1 & C1_CNTRL) != 0) return -1;
  // A letter with a diacritic is typed as one (its type names the mark it
  // holds); only a mark that is no letter joins the character before it.
  if ((type3 & C3_NONSPACING) != 0 && (type3 & C3_ALPHA) == 0) return 0;
  if ((type3 & C3_HALFWIDTH) != 0) return 1;
  if ((type3 & (C3_FULLWIDTH | C3_IDEOGRAPH | C3_HIRAGANA | C3_KATAKANA)) != 0) return 2;
  // Hangul: its jamo that begin a syllable and its syllables.
  if ((code_point >= 0x1100 && code_point <= 0x115F) ||
      (code_point >= 0xAC00 && code_point <= 0xD7A3)) {
    return 2;
  }
  return 1;
}
