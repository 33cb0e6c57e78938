// Tests of entry number texts, stamps and the attribute and letter fields.
#include "app/entry_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "runtime/print.h"

namespace {

// The stamp of a text that a test expects to read; a refusal fails the test.
PackedStamp parsed(const char* text, const char** stop) {
  PackedStamp stamp = 0;
  ReadError error{};
  EXPECT_EQ(stamp_parse(text, stop, &stamp, &error), read_ok) << "refused: " << text;
  return stamp;
}

struct NotationCase {
  NumberNotation notation;
  EntryNumber number;
  const char* text;
  const char* alt;
};

const NotationCase kNotationCases[] = {
    {notation_hex, 0x123, "123", "291"},
    {notation_hex, 0, "0", "0"},
    {notation_hex, 0xFFFF, "FFFF", "65535"},
    {notation_decimal, 291, "291", "123"},
    {notation_decimal, 4095, "4095", "FFF"},
    {notation_scaled, 291, "4656", "123"},
    {notation_scaled, 4095, "65520", "FFF"},
    {notation_scaled, 1, "16", "1"},
    // The window 0x1000-0x1FFF is written in hexadecimal, never scaled; its
    // alternative form is decimal.
    {notation_decimal, 0x1000, "1000", "4096"},
    {notation_decimal, 0x1FFF, "1FFF", "8191"},
    {notation_scaled, 0x1000, "1000", "4096"},
    {notation_scaled, 0x1FFF, "1FFF", "8191"},
    {notation_decimal, 0x2000, "8192", "2000"},
    {notation_scaled, 0x2000, "131072", "2000"},
};

TEST(EntryNumberText, WritesEachNotationWithTheHexWindowAndTheAlternativeBase) {
  for (const NotationCase& c : kNotationCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.alt);
    simple_notation = c.notation;
    EXPECT_STREQ(entry_number_text(c.number), c.text);
    EXPECT_STREQ(entry_number_alt_text(c.number), c.alt);
  }
  notations_reset();
}

TEST(GroupNumberText, HexOrDecimalWithoutWindowOrScaling) {
  group_notation = notation_hex;
  EXPECT_STREQ(group_number_text(0x1234), "1234");
  EXPECT_STREQ(group_number_text(0xABCD), "ABCD");
  group_notation = notation_decimal;
  EXPECT_STREQ(group_number_text(0x1234), "4660");
  EXPECT_STREQ(group_number_text(65535), "65535");
  // Never selected by the section scan; should it be set, the number is still
  // written in a form that reads back as itself.
  group_notation = notation_scaled;
  EXPECT_STREQ(group_number_text(4660), "4660");
  notations_reset();
  EXPECT_EQ(simple_notation, notation_hex);
  EXPECT_EQ(group_notation, notation_hex);
}

TEST(PassNumberText, FollowsThePassInTextAndLabel) {
  simple_notation = notation_scaled;
  group_notation = notation_hex;
  group_pass = false;
  EXPECT_STREQ(pass_number_text(291), "4656");
  EXPECT_STREQ(entry_label(291), "It: 4656");
  group_pass = true;
  EXPECT_STREQ(pass_number_text(291), "123");
  EXPECT_STREQ(entry_label(0xBEEF), "Grp.: BEEF");
  group_notation = notation_decimal;
  EXPECT_STREQ(entry_label(65535), "Grp.: 65535");
  group_pass = false;
  simple_notation = notation_scaled;
  EXPECT_STREQ(entry_label(4095), "It: 65520");
  notations_reset();
}

TEST(MonthNames, ThirteenSlotsFromTheStoredText) {
  month_names_fill();
  EXPECT_STREQ(month_names[0], "---");
  EXPECT_STREQ(month_names[1], "Jan");
  EXPECT_STREQ(month_names[2], "Feb");
  EXPECT_STREQ(month_names[12], "Dec");
}

struct StampCase {
  unsigned year, month, day, hours, minutes;
  const char* text;
};

const StampCase kStampCases[] = {
    {2001, 3, 5, 9, 7, " 5-Mar-2001 09:07"},
    {1980, 1, 1, 0, 0, " 1-Jan-1980 00:00"},
    {2010, 12, 31, 23, 59, "31-Dec-2010 23:59"},
    {2043, 6, 15, 12, 30, "15-Jun-2043 12:30"},
    // A day is accepted whatever its month's length.
    {2000, 2, 31, 1, 2, "31-Feb-2000 01:02"},
};

TEST(Stamp, WritesTheTextAndReadsItBack) {
  month_names_fill();
  for (const StampCase& c : kStampCases) {
    SCOPED_TRACE(c.text);
    const PackedStamp s = stamp_make(c.year, c.month, c.day, c.hours, c.minutes);
    EXPECT_EQ(stamp_day(s), c.day);
    EXPECT_EQ(stamp_month(s), c.month);
    EXPECT_EQ(stamp_year(s), c.year);
    EXPECT_EQ(stamp_seconds(s), (c.hours * 60 + c.minutes) * 60);
    EXPECT_STREQ(stamp_text(s), c.text);
    const char* stop = nullptr;
    EXPECT_EQ(parsed(c.text, &stop), s);
    EXPECT_EQ(*stop, '\0');
  }
}

// Every field value a packed stamp can hold, also those no stamp_make
// builds: day 0, the month values 0 and 13 to 15 (slot 0), hours up to 36.
TEST(Stamp, TextOfEveryFieldValueAPackedStampCanHold) {
  month_names_fill();
  const struct {
    unsigned year_bits, month, day, seconds;
    const char* text;
  } cases[] = {
      {0, 0, 0, 0, " 0-----1980 00:00"},
      {0, 1, 1, 59, " 1-Jan-1980 00:00"},
      {0, 12, 9, 60, " 9-Dec-1980 00:01"},
      {21, 13, 10, 3599, "10-----2001 00:59"},
      {42, 15, 31, 3600, "31-----2022 01:00"},
      {63, 6, 15, 36000, "15-Jun-2043 10:00"},
      {63, 2, 31, 86399, "31-Feb-2043 23:59"},
      {1, 3, 5, 86400, " 5-Mar-1981 24:00"},
      {1, 3, 5, 0x1FFFF, " 5-Mar-1981 36:24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PackedStamp s = (c.year_bits << 26) | (c.month << 22) | (c.day << 17) | c.seconds;
    EXPECT_STREQ(stamp_text(s), c.text);
  }
}

TEST(Stamp, TextDropsSecondsAndParseStopsBehindTheMinutes) {
  month_names_fill();
  EXPECT_STREQ(stamp_text(stamp_make(1999, 7, 4, 13, 45) + 59), " 4-Jul-1999 13:45");
  const char* text = "  4-Jul-1999   13:45 12345";
  const char* stop = nullptr;
  EXPECT_EQ(parsed(text, &stop), stamp_make(1999, 7, 4, 13, 45));
  EXPECT_STREQ(stop, " 12345");
  // Any single character around the month name and between hours and minutes.
  EXPECT_EQ(parsed("4/Jul/1999 13.45", nullptr), stamp_make(1999, 7, 4, 13, 45));
}

const char* const kBadStamps[] = {
    " 0-Mar-2001 09:07",  // day 0
    "32-Mar-2001 09:07",  // day 32
    " 5-Mar-1979 09:07",  // year before 1980
    " 5-Mar-2044 09:07",  // does not fit the year field
    " 5-Mar-2001 24:00",  // hours
    " 5-Mar-2001 09:60",  // minutes
    " 5----2001 09:07",   // the name of slot 0
    " 5-mar-2001 09:07",  // month name in the wrong case
    " 5-Ma",              // month name cut short
    " 5-Mar-2001-09:07",  // year and hours not separated by white space
    " 5-Mar-2001",        // no time
    " 5-Mar-2001 09",     // no minutes
    "",                   // nothing
    "70000-Mar-2001 09:07",  // overflow
};

// A refused stamp leaves the stamp and the stop where they were.
TEST(Stamp, EveryMalformedStampIsRefusedWithTheLineNumber) {
  month_names_fill();
  list_line_number = 317;
  for (const char* text : kBadStamps) {
    SCOPED_TRACE(text);
    PackedStamp stamp = 0x5A5A5A5A;
    const char* stop = "untouched";
    ReadError error{};
    ASSERT_EQ(stamp_parse(text, &stop, &stamp, &error), read_refused);
    EXPECT_EQ(error.fault, list_stamp);
    EXPECT_EQ(error.line, 317u);
    char message[256];
    read_error_text(error, message, sizeof message);
    EXPECT_STREQ(message, "Date and time stamp not valid in line 317");
    EXPECT_EQ(stamp, 0x5A5A5A5Au);
    EXPECT_STREQ(stop, "untouched");
  }
}

struct AttributeCase {
  const char* field;
  uint16_t word;
  const char* text;  // attributes_text of the word
  int stop;          // index of the "," or the end
};

const AttributeCase kAttributeCases[] = {
    {"PL,", 1, "L", 2},     // the last letter of a group wins
    {"LP", 2, "P", 2},
    {"TA", 48, "A", 2},     // "A" always gives code 3
    {"aA", 48, "A", 2},
    {"AT", 16, "T", 2},     // "T" replaces what the group held
    {"xyz,L", 0, "", 3},    // other letters only; stops at the ","
    {"  LNT, P", 21, "LNT", 5},
    {"PDa", 42, "PDa", 3},
    {"DNa", 36, "Na", 3},
    {"", 0, "", 0},
};

TEST(Attributes, ParsesTheFieldAndWritesTheLetters) {
  for (const AttributeCase& c : kAttributeCases) {
    SCOPED_TRACE(c.field);
    const char* stop = nullptr;
    uint16_t word = 0xFFFF;
    EXPECT_EQ(attributes_parse(c.field, &stop, &word), c.word);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(stop, c.field + c.stop);
    EXPECT_STREQ(attributes_text(c.word), c.text);
  }
  // Codes with no letter, and bits above 5, show nothing.
  EXPECT_STREQ(attributes_text(0x3F), "A");
  EXPECT_STREQ(attributes_text(0xFFC0), "");
}

TEST(Letters, ParsesAnyCaseAndDigitsOneToSixAndWritesInBitOrder) {
  const char* stop = nullptr;
  const char* field = "zA16, rest";
  const uint32_t set = letters_parse(field, &stop);
  EXPECT_EQ(set, (1u << 25) | 1u | (1u << 26) | (1u << 31));
  EXPECT_EQ(stop, field + 4);
  EXPECT_STREQ(letters_text(set), "AZ16");

  EXPECT_EQ(letters_parse(", B", &stop), 0u);  // an empty field
  EXPECT_EQ(*stop, ',');
  EXPECT_EQ(letters_parse("0 7 ! b", &stop), 1u << 1);  // others ignored
  EXPECT_EQ(*stop, '\0');
  EXPECT_STREQ(letters_text(0xFFFFFFFFu), "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456");
  EXPECT_STREQ(letters_text(0), "");
}

}  // namespace
