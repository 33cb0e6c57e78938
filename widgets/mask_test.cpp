/*
 * Exercises the edit masks from parsing through checking to rendering, mostly with tables of
 * literal cases run in a loop. Parsed masks are turned back into a short text, so a whole element
 * list can be compared as one string. Checks compare result codes, and renders compare the
 * display, the cursor and the value left behind, since rendering may change it. The UTF-8 tests
 * set up a locale object first and then run the same kind of cases with multi-byte characters.
 */
#include "widgets/mask.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "runtime/text.h"
#include "test/chars.h"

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
    // Indexed by MaskKind, so the order must follow the enum: 3 is A, 4 is N, 5 is E and 6 is X.
    // Literals and sets take the other branch and never use their slots.
    static const char kLetters[] = "?'?ANEX";
    if (e->kind == kMaskLiteral || e->kind == kMaskSet) {
      int len = mask_text_length(mask, *e);
      // The length excludes the delimiters, so two more bytes copy them as well. An optional set
      // needs no extra mark because its round bracket shows it.
      out.append(mask.text + e->text_offset, len + 2);
    } else {
      char c = kLetters[e->kind];
      out += e->optional ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

// For a null elements entry only the return code is compared; width and auto_exit are then
// ignored.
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
      // A rejected mask has no end marker, so the loop moves on before describe could walk its
      // elements.
      EXPECT_EQ(rc, 1);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(describe(mask), c.elements);
    EXPECT_EQ(mask.display_width, c.width);
    EXPECT_EQ(mask.auto_exit, c.auto_exit);
  }
}

// Tries both sides of the limit. The masks share one EditMask, which works because each parse
// starts the list and the width afresh.
TEST(MaskParse, ElementLimitIsExactly256) {
  EditMask mask;
  ASSERT_EQ(mask_parse("256X", &mask), 0);
  EXPECT_EQ(mask.display_width, 256);
  EXPECT_EQ(mask.elements[255].kind, kMaskPrintable);
  EXPECT_EQ(mask.elements[256].kind, kMaskEnd);
  // The literal is a single element but two columns wide, so 256 elements give a width of 257.
  ASSERT_EQ(mask_parse("255X'ab'", &mask), 0);
  EXPECT_EQ(mask.display_width, 257);
  // After 256 elements no room is left, so one more copy is refused, while a count of 0 still
  // passes because 0 does not exceed 0.
  EXPECT_EQ(mask_parse("256X'a'", &mask), 1);
  EXPECT_EQ(mask_parse("256X0'a'", &mask), 0);  // a count of 0 adds no element
}

struct CheckCase {
  const char* mask;
  const char* text;
  int result;
};

TEST(MaskCheck, Table) {
  // The "aN" rows show how optional positions work: "5" does not fit the letter, which is skipped,
  // and the digit takes it. With "55" the second 5 is left over at the end marker, hence invalid.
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
      {"X", "\xE9", kMaskComplete},        // but they are printable
      {"A", "\xE9", kMaskInvalid},
      {"[\xE9]", "\xE9", kMaskComplete},   // and a set may hold them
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

// Under a UTF-8 locale a position of a UTF-8 value takes a whole character
// of one to four bytes; characters beyond ASCII are printable and nothing
// else. A value that is not UTF-8 is read byte by byte.
TEST(MaskCheck, Utf8ValuesByCharacter) {
  test_chars::Locale locale;
  // In the "69x" row the 15 characters fill the required X and 14 optional positions, and the
  // other 55 are skipped. Some strings are split in two because a hex escape would otherwise
  // absorb a following letter such as b or e as another digit.
  static const CheckCase kCases[] = {
      {"X", "\xC3\xA4", kMaskComplete},
      {"XX", "\xC3\xA4", kMaskIncomplete},
      {"X", "\xE4\xB8\xAD", kMaskComplete},
      {"X", "\xF0\x9F\x98\x80", kMaskComplete},
      {"3X", "a\xC3\xA4\xE4\xB8\xAD", kMaskComplete},
      {"3X", "a\xC3\xA4\xE4\xB8\xAD" "b", kMaskInvalid},
      {"*L X 69x ", "H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL", kMaskComplete},
      {"A", "\xC3\xA4", kMaskInvalid},  // no letter
      {"E", "\xC3\xA4", kMaskInvalid},
      {"[\xC3\xA4]", "\xC3\xA4", kMaskInvalid},  // in no set
      {"XX", "\xC3\xA4", kMaskIncomplete},
      {"X", "\xC3", kMaskComplete},     // a lone byte: not UTF-8, one byte
      {"X", "\xFC\xC3\xA4", kMaskInvalid},  // Latin-1 and more: three bytes
      {"3X", "\xFC\xC3\xA4", kMaskComplete},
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
  // Element 2 is the end marker, which has no text and so gives 0.
  EXPECT_EQ(mask_text_length(mask, mask.elements[2]), 0);
  // The brackets are tested because the search must cover only the text between them.
  const struct { int ch; int in; } kCases[] = {
      {'a', 1}, {'A', 1}, {'b', 1}, {'B', 1}, {'7', 1}, {'c', 0}, {']', 0}, {0, 0}, {'[', 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(mask_set_contains(mask, set, c.ch), c.in);
  }
}

// value_after is separate from value because upper-casing positions rewrite the value in place.
// edit_pos counts bytes of the value, whereas cursor counts bytes of the display.
struct RenderCase {
  const char* mask;
  const char* value;
  int edit_pos;
  int display_only;
  const char* value_after;
  const char* display;
  int cursor;
};

// Renders the case's value through its mask and compares.
void expect_render(const RenderCase& c) {
  SCOPED_TRACE(std::string(c.mask) + " / " + c.value);
  EditMask mask;
  // A failed assertion returns from this helper only, so the calling loop still runs its remaining
  // cases.
  ASSERT_EQ(mask_parse(c.mask, &mask), 0);
  char value[32];
  // Rendering writes into the value, so it needs a writable copy of the string literal.
  text_copy(value, c.value);
  char display[32];
  EXPECT_EQ(mask_render(mask, value, c.edit_pos, c.display_only, display, sizeof display),
            c.cursor);
  EXPECT_STREQ(value, c.value_after);
  EXPECT_STREQ(display, c.display);
}

TEST(MaskRender, Table) {
  // The expected displays spell the fill character as \xB1, which is 177, so another setting would
  // fail the rows that show it.
  ASSERT_EQ(form_style.fill_char, 177);
  // In "NN'/'NN" with "123" the slash takes index 2 and the 3 goes to index 3, so the value's end
  // at 3 maps to cursor 4.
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
  for (const RenderCase& c : kCases) expect_render(c);
}

TEST(MaskRender, Utf8ValuesByCharacter) {
  test_chars::Locale locale;
  // Hidden characters shrink: five value bytes in two characters become two asterisks, so edit_pos
  // 5 maps to cursor 2. In the last row the characters take 3 and 2 bytes and the slash is at 5,
  // which puts the cursor at 6.
  static const RenderCase kCases[] = {
      {"UXXX", "\xC3\xA4" "b", 3, 0, "\xC3\xA4" "B", "\xC3\xA4" "B\xB1", 3},
      {"UXXX", "\xC3\xA4" "b", 2, 0, "\xC3\xA4" "B", "\xC3\xA4" "B\xB1", 2},
      {"$XXX", "\xC3\xA4\xE4\xB8\xAD", 5, 0, "\xC3\xA4\xE4\xB8\xAD", "**\xB1", 2},
      {"XX'/'X", "\xE4\xB8\xAD\xC3\xA4" "c", 5, 0, "\xE4\xB8\xAD\xC3\xA4" "c",
       "\xE4\xB8\xAD\xC3\xA4/c", 6},
  };
  for (const RenderCase& c : kCases) expect_render(c);
  // The first empty position, and a cut between characters.
  EditMask mask;
  ASSERT_EQ(mask_parse("XXXX", &mask), 0);
  char value[] = "\xC3\xA4\xC3\xB6";
  // Six bytes hold five of output and the terminator: four for the two characters and one fill.
  // The fill for the fourth position is dropped.
  char display[6];
  int fill_start = -1;
  mask_render(mask, value, 4, 0, display, sizeof display, &fill_start);
  EXPECT_STREQ(display, "\xC3\xA4\xC3\xB6\xB1");
  EXPECT_EQ(fill_start, 4);
  // Three bytes are usable. The first character takes two, the second would need four in total and
  // is dropped, and a one-byte fill then lands at index 2.
  char small[4];
  mask_render(mask, value, 0, 0, small, sizeof small, &fill_start);
  EXPECT_STREQ(small, "\xC3\xA4\xB1");  // the second character does not fit whole
}

TEST(MaskRender, CutsAtTheBufferEnd) {
  EditMask mask;
  ASSERT_EQ(mask_parse("'abcdef'N", &mask), 0);
  char value[] = "";
  // A literal is put out byte by byte, so four of its six letters fit before the terminator and
  // the digit's fill character is dropped too.
  char display[5];
  mask_render(mask, value, 0, 0, display, sizeof display);
  EXPECT_STREQ(display, "abcd");
}

}  // namespace
