// Texts in UTF-8 for tests: a screen that shows UTF-8 (a UTF-8 locale)
// switched on (or off) for one test, with character widths from a small
// fixed table, so that the results are the same on every system.
#pragma once

#include <cstdint>
#include <string>

#include "platform/utf8.h"

namespace test_chars {

// 中文 and the other CJK ideographs, fullwidth forms and emoji take two
// cells; combining marks none; C1 controls and U+0378 cannot be shown.
inline int width(uint32_t cp) {
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xFF01 && cp <= 0xFF60) ||
      (cp >= 0x1F300 && cp <= 0x1F64F)) {
    return 2;
  }
  if (cp >= 0x0300 && cp <= 0x036F) return 0;
  if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x378) return -1;
  return 1;
}

class Locale {
 public:
  explicit Locale(bool utf8 = true) : saved_(utf8_screen) {
    utf8_screen = utf8;
    utf8_set_width_source(width);
  }
  ~Locale() {
    utf8_screen = saved_;
    utf8_set_width_source(nullptr);
  }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

 private:
  bool saved_;
};

// The unit n times: a name of n characters.
inline std::string times(const char* unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

}  // namespace test_chars
