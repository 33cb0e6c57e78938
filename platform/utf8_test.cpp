#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "test/chars.h"

namespace {

using Utf8Locale = test_chars::Locale;

TEST(Utf8Decode, Table) {
  struct Case {
    const char* name;
    std::string bytes;
    int result;
    uint32_t code_point;
  };
  const Case cases[] = {
      {"ASCII", "A", 1, 'A'},
      {"two bytes", "\xC3\xA4", 2, 0xE4},
      {"three bytes", "\xE4\xB8\xAD", 3, 0x4E2D},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"lowest two-byte", "\xC2\x80", 2, 0x80},
      {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"only the first character", "\xC3\xA4x", 2, 0xE4},
      {"overlong two bytes", "\xC0\x80", -1, 0},
      {"overlong C1", "\xC1\xBF", -1, 0},
      {"overlong three bytes", "\xE0\x80\x80", -1, 0},
      {"overlong four bytes", "\xF0\x80\x80\x80", -1, 0},
      {"surrogate", "\xED\xA0\x80", -1, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", -1, 0},
      {"F5 lead", "\xF5\x80\x80\x80", -1, 0},
      {"lone continuation", "\x80", -1, 0},
      {"Latin-1 u umlaut then ASCII", "\xFCller", -1, 0},
      {"second byte not a continuation", "\xC3" "A", -1, 0},
      {"third byte not a continuation", "\xE4\xB8" "A", -1, 0},
      {"unfinished two bytes", "\xC3", 0, 0},
      {"unfinished four bytes", "\xF0\x9F\x98", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t cp = 0;
    int n = utf8_decode(c.bytes.data(), static_cast<int>(c.bytes.size()), &cp);
    EXPECT_EQ(n, c.result);
    if (n > 0) {
      EXPECT_EQ(cp, c.code_point);
      char back[4];
      ASSERT_EQ(utf8_encode(cp, back), n);
      EXPECT_EQ(std::string(back, static_cast<size_t>(n)), c.bytes.substr(0, static_cast<size_t>(n)));
    }
  }
}

TEST(Utf8Decode, ANulEndsTheTextAndIsNeverReadPast) {
  // Decoding a NUL-terminated text with the full length of 4: the NUL is no
  // continuation, so the character cannot be finished.
  const char text[] = "\xE4\xB8";
  uint32_t cp = 0;
  EXPECT_EQ(utf8_decode(text, kUtf8MaxBytes, &cp), -1);
}

// The rule of a text is the text's alone; only how the screen shows it
// depends on the screen.
TEST(Utf8Rule, ValidTextsAreUtf8UnderAnyLocaleAndShownAsSuchOnlyOnAUtf8Screen) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"Hammer", true},
      {"H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true},
      {"M\xFCller", false},                  // Latin-1
      {"H\x84mmer", false},                  // code page 437
      {"ok \xC3\xA4 then \xC3", false},      // cut inside a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_valid(c.text), c.valid);
    {
      Utf8Locale on(true);
      EXPECT_EQ(utf8_text(c.text), c.valid);
      EXPECT_EQ(utf8_shown_text(c.text), c.valid);
    }
    Utf8Locale off(false);
    EXPECT_EQ(utf8_text(c.text), c.valid);
    EXPECT_FALSE(utf8_shown_text(c.text));
  }
}

TEST(Utf8Walk, CharactersForwardAndBack) {
  // "aä中😀b": 1, 2, 3, 4 and 1 bytes.
  const char* text = "a\xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";
  const int lengths[] = {1, 2, 3, 4, 1};
  int pos = 0;
  for (int len : lengths) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(utf8_char_len(text + pos, true), len);
    pos += len;
    EXPECT_EQ(utf8_char_before(text, pos, true), len);
  }
  EXPECT_EQ(utf8_char_len(text + pos, true), 0);
  EXPECT_EQ(utf8_count(text, true), 5);
  // Byte by byte, every byte is a character.
  EXPECT_EQ(utf8_count(text, false), 11);
  EXPECT_EQ(utf8_char_before(text, 3, false), 1);

  Utf8Char c = utf8_next(text + 3, true);
  EXPECT_EQ(c.bytes, 3);
  EXPECT_EQ(c.code, 0x4E2Du);
  EXPECT_TRUE(c.unicode);
  c = utf8_next(text + 3, false);
  EXPECT_EQ(c.bytes, 1);
  EXPECT_EQ(c.code, 0xE4u);
  EXPECT_FALSE(c.unicode);
}

TEST(Utf8Walk, ABrokenByteStandsAlone) {
  const char* text = "a\xC3" "b\xA4";
  EXPECT_EQ(utf8_char_len(text + 1, true), 1);
  EXPECT_EQ(utf8_count(text, true), 4);
  EXPECT_EQ(utf8_char_before(text, 4, true), 1);  // a lone continuation byte
}

TEST(Utf8Cut, CutsLandOnCharacterBoundaries) {
  struct Case {
    const char* name;
    std::string unit;  // the character repeated
    int chars;         // how often
    int max_chars;
    int max_bytes;
    int expected_chars;  // characters that the cut keeps
  };
  const Case cases[] = {
      {"ASCII at 70 characters", "x", 80, 70, 199, 70},
      {"two-byte at 70 characters", "\xC3\xA4", 80, 70, 199, 70},
      {"three-byte: the bytes limit first", "\xE4\xB8\xAD", 80, 70, 199, 66},
      {"four-byte: the bytes limit first", "\xF0\x9F\x98\x80", 80, 70, 199, 49},
      {"two-byte, odd byte limit", "\xC3\xA4", 80, 70, 69, 34},
      {"shorter than the limits", "\xC3\xA4", 10, 70, 199, 10},
      {"limit 0", "\xC3\xA4", 10, 0, 199, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < c.chars; ++i) text += c.unit;
    int n = utf8_cut(text.c_str(), c.max_chars, c.max_bytes, true);
    EXPECT_EQ(n, c.expected_chars * static_cast<int>(c.unit.size()));
    EXPECT_TRUE(utf8_valid(text.substr(0, static_cast<size_t>(n)).c_str()));
  }
  // Byte by byte, a cut is a byte count.
  EXPECT_EQ(utf8_cut("\xC3\xA4\xC3\xA4", 3, 199, false), 3);
}

TEST(Utf8Cut, ABoundedOutputLosesOnlyAnUnfinishedLastCharacter) {
  Utf8Locale on(true);
  EXPECT_EQ(utf8_trim_partial("ab\xC3\xA4\xC3", 5), 4);
  EXPECT_EQ(utf8_trim_partial("ab\xE4\xB8", 4), 2);
  EXPECT_EQ(utf8_trim_partial("ab\xC3\xA4", 4), 4);
  // Not UTF-8 before the end: a legacy text keeps every byte.
  EXPECT_EQ(utf8_trim_partial("\xFC" "ab\xC3", 4), 4);
  // The same under any locale: what a bounded output keeps is the text's
  // matter.
  Utf8Locale off(false);
  EXPECT_EQ(utf8_trim_partial("ab\xC3\xA4\xC3", 5), 4);
  EXPECT_EQ(utf8_trim_partial("\xFC" "ab\xC3", 4), 4);
}

TEST(Utf8Cells, WideCharactersTakeTwoCellsAndUnshowableOnesAReplacement) {
  Utf8Locale on(true);
  struct Case {
    uint32_t code_point;
    int width;
    uint32_t shown;
  };
  const Case cases[] = {
      {0xE4, 1, 0xE4},                    // ä
      {0x4E2D, 2, 0x4E2D},                // 中
      {0xFF21, 2, 0xFF21},                // fullwidth A
      {0x1F600, 2, 0x1F600},              // an emoji
      {0x0301, 1, kUtf8Replacement},      // combining acute: not on its own
      {0x0085, 1, kUtf8Replacement},      // a C1 control
      {0x0378, 1, kUtf8Replacement},      // no character
      {0x2592, 1, 0x2592},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_point);
    EXPECT_EQ(utf8_width(c.code_point), c.width);
    EXPECT_EQ(utf8_shown(c.code_point), c.shown);
    EXPECT_EQ(utf8_printable(c.code_point), c.shown == c.code_point);
  }
  // "Größe 中": 7 characters, 8 cells; byte by byte 11 cells.
  const char* text = "Gr\xC3\xB6\xC3\x9F" "e \xE4\xB8\xAD";
  EXPECT_EQ(utf8_cells(text, -1, true), 8);
  EXPECT_EQ(utf8_cells(text, 4, true), 3);
  EXPECT_EQ(utf8_cells(text, -1, false), 11);
  // A whole text by its own rule.
  EXPECT_EQ(utf8_text_cells(text, 11), 8);
  EXPECT_EQ(utf8_text_cells("plain", 5), 5);
  EXPECT_EQ(utf8_text_cells("M\xFCller", 6), 6);
}

}  // namespace
