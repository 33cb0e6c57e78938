// Stored texts: unmasked once and in place, only inside their section, and a
// damaged one stops the program.
#include "platform/stored_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os.h"
#include "runtime/text.h"

namespace {

bool stored_shape(const char* t) {
  unsigned char m = static_cast<unsigned char>(t[0]);
  return m >= 0x80 && m <= 0x9F && t[1] != 0;
}

TEST(StoredText, UnmaskedOnceInPlace) {
  char* t = TXT("Hello, world");
  ASSERT_TRUE(stored_shape(t));
  EXPECT_TRUE(stored::in_section(t));
  EXPECT_NE(std::memcmp(t, "Hello, world", 12), 0);  // masked in the image
  EXPECT_EQ(text_len(t), 12);                         // first touch
  EXPECT_EQ(std::memcmp(t, "Hello, world\0\0", 14), 0);
  // A second touch sees a plain text and leaves it alone.
  EXPECT_EQ(text_unmask(t), t);
  EXPECT_STREQ(t, "Hello, world");
  EXPECT_EQ(t[13], 0);
}

TEST(StoredText, FormHasMarkerPayloadAndNul) {
  // The stored form is one byte longer than the text: the marker in front.
  constexpr auto form = stored::make_form<"abc">();
  static_assert(sizeof(form.bytes) == 5);
  EXPECT_EQ(static_cast<unsigned char>(form.bytes[0]) & 0xE0, 0x80);
  for (int i = 1; i <= 3; ++i) EXPECT_NE(form.bytes[i], 0) << i;
  EXPECT_EQ(form.bytes[4], 0);
  EXPECT_EQ(static_cast<unsigned char>(form.bytes[0]) & 31u,
            stored::check_value(reinterpret_cast<const unsigned char*>(form.bytes + 1), 3));
}

TEST(StoredText, EveryByteValueRoundTrips) {
  // Each plain byte 1..255 at many positions, so that every offset of the
  // state sequence meets bytes that make the sum wrap to 0.
  char* t = TXT(
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
      "\xfa\xfb\xfc\xfd\xfe\xff\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\x80\x9f\xa0\xc4\xb1"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05");
  const char plain[] =
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
      "\xfa\xfb\xfc\xfd\xfe\xff\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\x80\x9f\xa0\xc4\xb1"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05";
  EXPECT_EQ(std::string(text_unmask(t)), std::string(plain));
}

TEST(StoredText, TextsOutsideTheSectionAreNeverTouched) {
  // A copy of a sound stored form, on the stack: same bytes, not ours.
  char* original = TXT("copied form");
  char copy[16];
  std::memcpy(copy, original, 13);
  ASSERT_TRUE(stored_shape(copy));
  EXPECT_EQ(text_unmask(copy), copy);
  EXPECT_EQ(std::memcmp(copy, original, 13), 0);
  EXPECT_EQ(text_len(copy), 12);

  // A text from a file that begins with a code-page letter (0x85) and whose
  // "check" is wrong: used as it is, with text_strict on (the state at the
  // start of the program; an earlier test of the binary may have turned it
  // off, as the name dialog does).
  const bool strict_before = text_strict;
  text_strict = true;
  char from_file[] = "\x85" "cole";
  EXPECT_EQ(text_len(from_file), 5);
  EXPECT_STREQ(from_file, "\x85" "cole");
  char buf[16];
  text_copy(buf, from_file);
  EXPECT_STREQ(buf, "\x85" "cole");
  text_strict = strict_before;
}

// Test-only texts placed in the stored-text section by hand.
__attribute__((section(LISTSYNC_TEXT_SECTION), used)) char lone_marker[] = {'\x90', 0};

TEST(StoredText, LoneMarkerByteIsPlain) {
  ASSERT_TRUE(stored::in_section(lone_marker));
  EXPECT_EQ(text_len(lone_marker), 1);
  EXPECT_EQ(static_cast<unsigned char>(lone_marker[0]), 0x90);
}

TEST(StoredText, PositionInsideAPlainStoredTextIsLeftAlone) {
  // The plain text holds 0x82 (a code-page letter) in the middle; a pointer
  // to it must not be taken for the start of a stored text.
  char* t = TXT("caf\x82 au lait");
  text_unmask(t);
  EXPECT_EQ(text_len(t + 3), 9);
  EXPECT_STREQ(t, "caf\x82 au lait");
}

// Damages a fresh stored text (before any text operation touched it) by
// changing one payload byte so that the check no longer matches.
void damage(char* t) {
  size_t n = std::strlen(t + 1);
  const unsigned char* payload = reinterpret_cast<const unsigned char*>(t + 1);
  for (unsigned delta = 1; delta < 64; ++delta) {
    t[2] = static_cast<char>(t[2] + 1);
    if (t[2] != 0 && stored::check_value(payload, n) != (static_cast<unsigned char>(t[0]) & 31u))
      return;
  }
}

TEST(StoredTextDeathTest, DamagedTextStopsTheProgram) {
  EXPECT_EXIT(
      {
        char* t = TXT("a text to damage");
        damage(t);
        text_len(t);
      },
      testing::ExitedWithCode(1), "stored text of the program is damaged");
}

[[noreturn]] void stop_with_7(const char*) { os_exit(7); }
void stop_that_returns(const char*) {}

TEST(StoredTextDeathTest, DamagedTextGoesThroughTheInstalledStop) {
  EXPECT_EXIT(
      {
        text_set_damaged_stop(stop_with_7);
        char* t = TXT("another text to damage");
        damage(t);
        text_len(t);
      },
      testing::ExitedWithCode(7), "");
  // A stop that comes back still ends the process.
  EXPECT_EXIT(
      {
        text_set_damaged_stop(stop_that_returns);
        char* t = TXT("a third text to damage");
        damage(t);
        text_len(t);
      },
      testing::ExitedWithCode(1), "damaged");
}

TEST(StoredTextDeathTest, DamagedTextIsUsedAsItIsWhenNotStrict) {
  EXPECT_EXIT(
      {
        text_strict = false;
        char* t = TXT("lenient");
        damage(t);
        char before[10];
        std::memcpy(before, t, 9);
        bool same = text_unmask(t) == t && std::memcmp(before, t, 9) == 0;
        os_exit(same && text_len(t) == 8 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StoredTextDeathTest, MisplacedTextStopsTheProgram) {
  char outside[] = "\x81xy";
  EXPECT_EXIT(stored::checked(outside), testing::ExitedWithCode(1), "outside its section");
}

// Every stored form still in the section has a sound check value, and every
// plain one is non-empty: the build produced no damaged text.
TEST(StoredText, SectionHoldsOnlySoundForms) {
  int stored_forms = 0;
  const char* p = __start_lstext;
  while (p < __stop_lstext) {
    if (*p == 0) {
      ++p;
      continue;
    }
    size_t n = std::strlen(p);
    if (stored_shape(p)) {
      ++stored_forms;
      EXPECT_EQ(static_cast<unsigned char>(p[0]) & 31u,
                stored::check_value(reinterpret_cast<const unsigned char*>(p + 1), n - 1))
          << "stored text at offset " << (p - __start_lstext);
    }
    p += n;
  }
  EXPECT_GT(stored_forms, 0);
}

}  // namespace
