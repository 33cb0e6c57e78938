#include "widgets/mask.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "runtime/text.h"

namespace {

// A readable form of a parsed mask: one word per element, the kind letter
// (lower case when optional), "^" in front when upper-casing, "$" when
// hidden; sets and literals show their text with their delimiters.
std::string describe(const EditMask& mask) {
  std::string out;
  for (const MaskElement* e = mask.elements; e->kind != kMaskEnd; ++e) {
    if (!out.empty()) out += ' ';
    if (!e->visible) out += '$';
    if (e->upper) out += '^';
    static const char kLetters[] = "?'?ANEX";
    if (e->kind == kMaskLiteral || e->kind == kMaskSet) {
      int len = mask_text_length(mask, *e);
      out.append(mask.text + e->text_offset, len + 2);
    } else {
      char c = kLetters[e->kind];
      out += e->optional ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

struct ParseCase {
  const char* mask;
  const char* elements;  // null: invalid
  int width;
  int auto_exit;
};

TEST(MaskParse, Table) {
  static const ParseCase kCases[] = {
      {"", "", 0, 0},
      {"NN'/'NN", "N N '/' N N", 5, 0},
      {"3a", "a a a", 3, 0},
      {"U5A", "^A ^A ^A ^A ^A", 5, 0},
      {"$4X", "$X $X $X $X", 4, 0},
      {"A(xyz)", "A (xyz)", 2, 0},
      {"aN", "a N", 2, 0},
      {"[abc]", "[abc]", 1, 0},
      {"0A", "", 0, 0},
      {"3~A", "A A A", 3, 1},
      {"~NN", "N N", 2, 1},
      {"2'ab'", "'ab' 'ab'", 4, 0},
      {"A3", "A", 1, 0},
      {"0'ab'N", "N", 1, 0},
      {"1 2A", "A A", 2, 0},
      {"3$Nn", "$N $n", 2, 0},   // $ drops the pending count
      {"$N*NUaLa", "$N N ^a a", 4, 0},
      {"e\tE", "e E", 2, 0},
      {"'", nullptr, 0, 0},
      {"''", nullptr, 0, 0},
      {"[", nullptr, 0, 0},
      {"[]", nullptr, 0, 0},
      {"(ab", nullptr, 0, 0},
      {"0'ab", nullptr, 0, 0},
      {"Q", nullptr, 0, 0},
      {"2 3A", nullptr, 0, 0},
      {"0 5A", nullptr, 0, 0},
      {"99999999999A", nullptr, 0, 0},
      {"257X", nullptr, 0, 0},
      {"200X57N", nullptr, 0, 0},
      {"N\xB1", nullptr, 0, 0},
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.mask);
    EditMask mask;
    int rc = mask_parse(c.mask, &mask);
    if (!c.elements) {
      EXPECT_EQ(rc, 1);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(describe(mask), c.elements);
    EXPECT_EQ(mask.display_width, c.width);
    EXPECT_EQ(mask.auto_exit, c.auto_exit);
  }
}

TEST(MaskParse, ElementLimitIsExactly256) {
  EditMask mask;
  ASSERT_EQ(mask_parse("256X", &mask), 0);
  EXPECT_EQ(mask.display_width, 256);
  EXPECT_EQ(mask.elements[255].kind, kMaskPrintable);
  EXPECT_EQ(mask.elements[256].kind, kMaskEnd);
  ASSERT_EQ(mask_parse("255X'ab'", &mask), 0);
  EXPECT_EQ(mask.display_width, 257);
  EXPECT_EQ(mask_parse("256X'a'", &mask), 1);
  EXPECT_EQ(mask_parse("256X0'a'", &mask), 0);  // a count of 0 adds no element
}

struct CheckCase {
  const char* mask;
  const char* text;
  int result;
};

TEST(MaskCheck, Table) {
  static const CheckCase kCases[] = {
      {"", "", kMaskComplete},
      {"", "a", kMaskInvalid},
      {"aN", "5", kMaskComplete},
      {"aN", "x", kMaskIncomplete},
      {"aN", "x5", kMaskComplete},
      {"aN", "55", kMaskInvalid},
      {"aN", "", kMaskEmpty},
      {"aA", "B", kMaskIncomplete},
      {"aA", "BB", kMaskComplete},
      {"[abc]", "B", kMaskComplete},
      {"[abc]", "d", kMaskInvalid},
      {"[ABC]", "c", kMaskComplete},
      {"(xyz)", "", kMaskComplete},
      {"A(xyz)", "aY", kMaskComplete},
      {"0A", "", kMaskComplete},
      {"nnn", "", kMaskComplete},
      {"NNN", "12", kMaskIncomplete},
      {"NNN", "1x", kMaskInvalid},
      {"NNn", "12", kMaskComplete},
      {"NN'/'NN", "1231", kMaskComplete},
      {"NN'/'NN", "12/31", kMaskInvalid},  // literals are not part of the value
      {"E", "\xE9", kMaskInvalid},         // codes above 127 have no class
      {"X", "\xE9", kMaskInvalid},
      {"X", "~", kMaskComplete},
      {"X", " ", kMaskComplete},
      {"X", "\t", kMaskInvalid},
      {"3X", "abcd", kMaskInvalid},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
    EditMask mask;
    ASSERT_EQ(mask_parse(c.mask, &mask), 0);
    EXPECT_EQ(mask_check(mask, c.text), c.result);
  }
}

TEST(MaskSet, ContainsEitherCaseOnly) {
  EditMask mask;
  ASSERT_EQ(mask_parse("[aB7]'xy'", &mask), 0);
  const MaskElement& set = mask.elements[0];
  const MaskElement& lit = mask.elements[1];
  EXPECT_EQ(mask_text_length(mask, set), 3);
  EXPECT_EQ(mask_text_length(mask, lit), 2);
  EXPECT_EQ(mask_text_length(mask, mask.elements[2]), 0);
  const struct { int ch; int in; } kCases[] = {
      {'a', 1}, {'A', 1}, {'b', 1}, {'B', 1}, {'7', 1}, {'c', 0}, {']', 0}, {0, 0}, {'[', 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(mask_set_contains(mask, set, c.ch), c.in);
  }
}

struct RenderCase {
  const char* mask;
  const char* value;
  int edit_pos;
  int display_only;
  const char* value_after;
  const char* display;
  int cursor;
};

TEST(MaskRender, Table) {
  ASSERT_EQ(form_style.fill_char, 177);
  static const RenderCase kCases[] = {
      {"UAAA", "ab", 2, 0, "AB", "AB\xB1", 2},
      {"UAAA", "ab", 2, 1, "AB", "AB ", 2},
      {"$NNN", "12", 2, 0, "12", "**\xB1", 2},
      {"NNN", "12", 0, 0, "12", "12\xB1", 0},
      {"NNN", "123", 3, 0, "123", "123", 3},
      {"NN'/'NN", "123", 3, 0, "123", "12/3\xB1", 4},
      {"NN'/'NN", "12", 2, 0, "12", "12/\xB1\xB1", 3},
      {"aN", "5", 0, 0, "5", "5", 0},        // the optional letter outputs nothing
      {"aN", "5", 1, 0, "5", "5", 1},
      {"UaA", "bc", 1, 0, "BC", "BC", 1},
      {"A", "", 0, 0, "", "\xB1", 0},
      {"", "", 0, 0, "", "", 0},
      {"'ab'", "", 0, 0, "", "ab", 2},
  };
  for (const RenderCase& c : kCases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.value);
    EditMask mask;
    ASSERT_EQ(mask_parse(c.mask, &mask), 0);
    char value[32];
    text_copy(value, c.value);
    char display[32];
    EXPECT_EQ(mask_render(mask, value, c.edit_pos, c.display_only, display, sizeof display),
              c.cursor);
    EXPECT_STREQ(value, c.value_after);
    EXPECT_STREQ(display, c.display);
  }
}

TEST(MaskRender, CutsAtTheBufferEnd) {
  EditMask mask;
  ASSERT_EQ(mask_parse("'abcdef'N", &mask), 0);
  char value[] = "";
  char display[5];
  mask_render(mask, value, 0, 0, display, sizeof display);
  EXPECT_STREQ(display, "abcd");
}

}  // namespace
