#include <gtest/gtest.h>

#include "platform/os.h"

namespace {

TEST(Win32Locale, TheConsoleShowsUtf8Texts) { EXPECT_TRUE(os_screen_utf8()); }

// The cells of a character from the system's character types: letters with
// and without a diacritic one, fullwidth forms, ideographs, kana and Hangul
// two (halfwidth kana one), a mark that joins the character before it none;
// controls, code points without a character and characters beyond the Basic
// Multilingual Plane (which no console cell holds) cannot be shown.
TEST(Win32Locale, CellWidthsComeFromTheCharacterTypes) {
  struct Case {
    uint32_t code_point;
    int width;
  };
  const Case cases[] = {
      {'a', 1},     {0xE4, 1},    {0xE9, 1},    {0x20AC, 1},  {0x2592, 1},  {0x4E2D, 2},
      {0xFF21, 2},  {0x3041, 2},  {0x30A2, 2},  {0xAC00, 2},  {0xFF71, 1},  {0x0301, 0},
      {0x0085, -1}, {0x0378, -1}, {0xD83D, -1}, {0x1F600, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_point);
    EXPECT_EQ(os_char_width(c.code_point), c.width);
  }
}

}  // namespace
