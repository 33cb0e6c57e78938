// The formatter's directive table, its bounded output and the number texts.
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test/chars.h"

namespace {

struct FmtCase {
  const char* format;
  std::vector<FmtArg> args;
  const char* expected;
};

std::string run(const char* format, const std::vector<FmtArg>& args, size_t cap = 512) {
  std::vector<char> buf(cap + 8, '#');
  int n = fmt_text_v(buf.data(), cap, format,
                     FmtArgs{args.data(), static_cast<int>(args.size())});
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf.data())));
  EXPECT_EQ(buf[cap], '#') << "wrote beyond the capacity";
  return std::string(buf.data());
}

const int64_t kMin64 = INT64_MIN;

TEST(Format, DirectiveTable) {
  const FmtCase cases[] = {
      // numbers
      {"%i", {INT32_MIN}, "-2147483648"},
      {"%~i", {static_cast<long long>(kMin64)}, "-9223372036854775808"},
      {"%i", {static_cast<long long>(0x1FFFFFFFFLL)}, "-1"},  // low 32 bits only
      {"%l", {-7}, "-7"},
      {"%x", {255}, "FF"},
      {"%y", {0xABC}, "ABC"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%~x", {-1}, "FFFFFFFFFFFFFFFF"},
      {"%b", {5}, "101"},
      {"%u", {0}, "0"},
      {"%u", {-1}, "4294967295"},
      {"%~u", {-1}, "18446744073709551615"},
      // texts
      {"%s", {65}, "A"},
      {"[%s]", {0}, "[]"},
      {"%5s", {"ab"}, "   ab"},
      {"%5S", {"ab"}, "ab   "},
      {"%1s", {"abc"}, "abc"},
      {"%05s", {"ab"}, "000ab"},
      // blank zero, plus
      {"% i%%", {0}, "  "},
      {"%i%%", {0}, "0%"},
      {"%-i", {0}, "-"},
      {"%- i", {0}, "-"},
      {"% i", {7}, "7"},
      {"%05 i|", {0}, "     |"},
      {"%+i", {5}, "+5"},
      {"%+i", {0}, "0"},
      {"%+i", {-5}, "-5"},
      // grouping
      {"%,i", {1234567}, "1,234,567"},
      {"%;i", {123}, "123"},
      {"%,i", {1234}, "1234"},
      {"%,i", {-1234}, "-1234"},
      {"%,i", {12345}, "12,345"},
      {"%,i", {-12345}, "-12,345"},
      {"%;i", {1234}, "1,234"},
      {"%;i", {-1234}, "-1,234"},
      {"%+,i", {1234}, "+1234"},
      {"%;~i", {static_cast<long long>(kMin64)}, "-9,223,372,036,854,775,808"},
      // precision
      {"%.2i", {5}, "0.05"},
      {"%.2i", {-1234}, "-12.34"},
      {"%,.2i", {123456}, "1234.56"},
      {"%;.2i", {123456}, "1,234.56"},
      {"%,.2i", {1234567}, "12,345.67"},
      {"%,.2i", {-123456}, "-1,234.56"},
      {"%8.2i", {12345}, "  123.45"},
      {"%8.2I", {12345}, "123.45  "},
      {"%5.i", {3}, "0.00003"},
      {"%08.2i", {5}, "    0.05"},
      // fill sides
      {"%5i", {42}, "   42"},
      {"%05i", {-12}, "00-12"},
      {"%5I", {42}, "42   "},
      {"%05I", {42}, "42000"},
      {"%2i", {12345}, "12345"},
      {"%*i", {3, 7}, "  7"},
      {"%*i", {2000, 42}, "<bad width 2000>42"},
      {"%*i", {-1, 42}, "<bad width -1>42"},
      {"%*i", {INT32_MIN, 42}, "<bad width -2147483648>42"},
      // plural endings
      {"%i%1p", {1}, "1"},
      {"%i%1p", {2}, "2s"},
      {"%i%2p", {2}, "2es"},
      {"%i%3p", {1}, "1y"},
      {"%i%3p", {2}, "2ies"},
      {"%i%4p", {1}, "1es"},
      {"%i%4p", {2}, "2"},
      {"%i%5p", {1}, "1s"},
      {"%i%5p", {3}, "3"},
      {"%i% i%5p", {1, 0}, "1 s"},
      {"%i% i%5p", {3, 0}, "3 "},
      {"%i%0p|", {2}, "2|"},
      // unknown letters and cut formats
      {"%q", {}, "?q"},
      {"%d", {}, "?d"},
      {"%3q", {}, "  ?q"},
      {"%3Q", {}, "?  Q"},
      {"ab%", {}, "ab"},
      {"ab%5", {}, "ab"},
      {"ab%,", {}, "ab"},
      // missing arguments read 0
      {"%i %s|%x", {}, "0 |0"},
      {"%i %i", {9}, "9 0"},
      // trailing blanks
      {"ab  %W", {}, "ab"},
      {"a \t%wb", {}, "ab"},
      {"%5s%W|", {""}, "|"},
  };
  for (const FmtCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format \"" << c.format << "\"");
    EXPECT_EQ(run(c.format, c.args), c.expected);
  }
}

TEST(Format, LengthIsCountedFromTheDestination) {
  char buf[16] = "ab";
  EXPECT_EQ(fmt_text(buf, "%>x"), 3);
  EXPECT_STREQ(buf, "abx");
  char out[16];
  EXPECT_EQ(fmt_text(out, "ab  %W"), 2);
  EXPECT_STREQ(out, "ab");
}

TEST(Format, StoredFormatAndTextArguments) {
  char buf[64];
  const char* format = TXT("%i item%1p: %s");
  EXPECT_EQ(fmt_text(buf, format, 2, TXT("stored")), 15);
  EXPECT_STREQ(buf, "2 items: stored");
  EXPECT_STREQ(format, "%i item%1p: %s");  // made plain in place
}

// Stored formats are read into steps once and kept: every later call gives
// the same text, whatever the arguments and the room, and a format of more
// steps than are kept at once is read in parts.
TEST(Format, StoredFormatsGiveTheSameTextOnEveryCall) {
  const char* line = TXT("%s    \"%s\" %3i %3i  %s|%*i|%5p|%%|%-i%%|%,.2i");
  const char* many = TXT("%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i-%i.");
  // More steps than a program holds: read in parts, the call state (here the
  // blank-zero mark of the missing 41st argument) going on across them.
  const char* more = TXT("%i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i "
                         "%i %i %i %i %i %i %i %i %i %i %i %i %i %i %i |%% % i%%|");
  const char* cut = TXT("ab%5");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    char buf[128];
    EXPECT_EQ(fmt_text(buf, line, "1A", "Kit", 5, 115 + round, " 1-Jan-2000 10:00", 3, 1, 0,
                       123456),
              57);
    EXPECT_EQ(std::string(buf), "1A    \"Kit\"   5 " + std::to_string(115 + round) +
                                    "   1-Jan-2000 10:00|  1|s|%|- |1234.56");
    fmt_text(buf, many, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);
    EXPECT_STREQ(buf, "1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18-19-20.");
    fmt_text(buf, more, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
             22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40);
    EXPECT_STREQ(buf, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 "
                      "29 30 31 32 33 34 35 36 37 38 39 40 |%   |");
    EXPECT_EQ(fmt_text(buf, cut), 2);
    EXPECT_STREQ(buf, "ab");
    char small[12];
    EXPECT_EQ(fmt_text(small, line, "1A", "Kit", 5, 115), 11);
    EXPECT_STREQ(small, "1A    \"Kit\"");
  }
}

// The plain directives ("%s", and "%i", "%l", "%u", "%x", "%y" with at most
// a width of up to 64 and its zero fill) take a fast way through the
// formatter, and a stored format of one plain number directive a faster one
// still. The same directive with '~' (a 64-bit argument, given the value
// that the 32-bit directive reads) takes the general way. All give the same
// text for every value, width and room, the cut outputs included.
TEST(Format, PlainDirectivesGiveTheTextOfTheGeneralWay) {
  const struct {
    const char* plain;
    const char* stored;
    const char* general;
    bool is_signed;
  } directives[] = {
      {"%i", TXT("%i"), "%~i", true},         {"%l", TXT("%l"), "%~l", true},
      {"%1I", TXT("%1I"), "%~1I", true},      {"%3i", TXT("%3i"), "%~3i", true},
      {"%3I", TXT("%3I"), "%~3I", true},      {"%05i", TXT("%05i"), "%~05i", true},
      {"%05I", TXT("%05I"), "%~05I", true},   {"%10i", TXT("%10i"), "%~10i", true},
      {"%64i", TXT("%64i"), "%~64i", true},   {"%65i", TXT("%65i"), "%~65i", true},
      {"%u", TXT("%u"), "%~u", false},        {"%2U", TXT("%2U"), "%~2U", false},
      {"%010u", TXT("%010u"), "%~010u", false}, {"%x", TXT("%x"), "%~x", false},
      {"%y", TXT("%y"), "%~y", false},        {"%4X", TXT("%4X"), "%~4X", false},
      {"%08x", TXT("%08x"), "%~08x", false},  {"%0Y", TXT("%0Y"), "%~0Y", false},
  };
  std::vector<uint64_t> values = {0,          2,          15,          16,
                                  255,        256,        4095,        4096,
                                  65535,      0x7FFFFFFF, 0x80000000,  0xFFFFFFFE,
                                  0xFFFFFFFF, 0x1FFFFFFFFull, 0xFFFFFFFF00000007ull};
  // Where the count of decimal digits changes, and the powers of two.
  for (uint64_t power = 1; power <= 1000000000; power *= 10) {
    values.push_back(power - 1);
    values.push_back(power);
  }
  for (int bit = 0; bit < 32; ++bit) values.push_back(uint64_t{1} << bit);
  const size_t caps[] = {1, 2, 3, 4, 5, 6, 8, 11, 12, 66, 512};
  for (const auto& d : directives) {
    for (uint64_t v : values) {
      const uint32_t low = static_cast<uint32_t>(v);
      const FmtArg wide = d.is_signed ? FmtArg(static_cast<long long>(static_cast<int32_t>(low)))
                                      : FmtArg(static_cast<unsigned long long>(low));
      for (size_t cap : caps) {
        SCOPED_TRACE(testing::Message() << d.plain << " of " << v << ", room " << cap);
        const std::string general = run(d.general, {wide}, cap);
        EXPECT_EQ(run(d.plain, {FmtArg(static_cast<unsigned long long>(v))}, cap), general);
        EXPECT_EQ(run(d.stored, {FmtArg(static_cast<unsigned long long>(v))}, cap), general);
        // In a format with more to do, and with the plain characters around
        // it, short and long.
        const std::string around = std::string("<") + d.plain + "|abcdefghijklmnopq>";
        const std::string around_general = std::string("<") + d.general + "|abcdefghijklmnopq>";
        EXPECT_EQ(run(around.c_str(), {FmtArg(static_cast<unsigned long long>(v))}, cap),
                  run(around_general.c_str(), {wide}, cap));
      }
    }
  }
  // The general way itself, at the edges (it is checked against its own
  // table above): the same texts from all three ways.
  const struct {
    const char* stored;
    const char* plain;
    FmtArg arg;
    const char* expected;
  } anchors[] = {
      {TXT("%i"), "%i", FmtArg(INT32_MIN), "-2147483648"},
      {TXT("%05i"), "%05i", FmtArg(-12), "00-12"},
      {TXT("%3I"), "%3I", FmtArg(7), "7  "},
      {TXT("%u"), "%u", FmtArg(0xFFFFFFFFu), "4294967295"},
      {TXT("%08x"), "%08x", FmtArg(0xABCu), "00000ABC"},
      {TXT("%x"), "%x", FmtArg(0x1FFFFFFFFull), "FFFFFFFF"},
  };
  for (const auto& a : anchors) {
    SCOPED_TRACE(a.plain);
    EXPECT_EQ(run(a.stored, {a.arg}), a.expected);
    EXPECT_EQ(run(a.plain, {a.arg}), a.expected);
  }
}

// "%s" without items takes the fast way, "%~s" (a text takes the whole slot
// either way) the general one: the same text, cut the same way.
TEST(Format, PlainTextGivesTheTextOfTheGeneralWay) {
  const std::string long_text(300, 'n');
  const std::vector<FmtArg> texts = {FmtArg(""),
                                     FmtArg("a"),
                                     FmtArg("1234567"),
                                     FmtArg("12345678"),
                                     FmtArg("123456789"),
                                     FmtArg("1234567890123456"),
                                     FmtArg("Garage tool case no. 2700"),
                                     FmtArg(long_text.c_str()),
                                     FmtArg("ab\xC3\xA4\xC3\xB6"),
                                     FmtArg("abcdef\xC3\xA4\xC3\xB6"),
                                     FmtArg(65),
                                     FmtArg(0)};
  const char* stored = TXT("%s");
  const size_t caps[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, 27, 301, 512};
  for (const FmtArg& t : texts) {
    for (size_t cap : caps) {
      for (bool locale : {false, true}) {
        SCOPED_TRACE(testing::Message() << "room " << cap << ", locale " << locale);
        test_chars::Locale utf8(locale);
        const std::string general = run("%~s", {t}, cap);
        EXPECT_EQ(run("%s", {t}, cap), general);
        EXPECT_EQ(run(stored, {t}, cap), general);
        EXPECT_EQ(run("[%s]%s.", {t, t}, cap), run("[%~s]%~s.", {t, t}, cap));
      }
    }
  }
}

TEST(Format, OutputIsCutAtTheCapacity) {
  const struct {
    const char* format;
    std::vector<FmtArg> args;
    size_t cap;
    const char* expected;
  } cases[] = {
      {"abcdef", {}, 4, "abc"},
      {"abcdef", {}, 1, ""},
      {"%1000i", {7}, 8, "       "},
      {"%2000000000i", {7}, 6, "     "},
      {"%.2000000000i", {7}, 6, "0.000"},
      {"%;.40i", {7}, 6, "0.000"},
      {"%2000000000s", {"x"}, 4, "   "},
      {"%s", {"a long text"}, 5, "a lo"},
      {"%*i", {2000, 1}, 6, "<bad "},
      {"%i%Wxyz", {123456}, 5, "1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format \"" << c.format << "\" cap " << c.cap);
    EXPECT_EQ(run(c.format, c.args, c.cap), c.expected);
  }
  char none[1] = {'#'};
  EXPECT_EQ(fmt_text_v(none, 0, "abc", FmtArgs{nullptr, 0}), 0);
  EXPECT_EQ(none[0], '#');
}

// Under a UTF-8 locale a text field's width counts screen cells and a cut
// output ends on a character boundary; texts that are not UTF-8, and every
// text without the locale, count and cut bytes as before.
TEST(Format, TextsInUtf8PadByCellsAndAreCutOnBoundaries) {
  const struct {
    const char* name;
    bool locale;
    const char* format;
    std::vector<FmtArg> args;
    size_t cap;
    const char* expected;
  } cases[] = {
      {"padded behind by cells", true, "%8S|", {"Gr\xC3\xB6\xC3\x9F" "e"}, 64,
       "Gr\xC3\xB6\xC3\x9F" "e   |"},
      {"padded in front by cells", true, "%6s|", {"\xC3\xA4\xC3\xB6"}, 64, "    \xC3\xA4\xC3\xB6|"},
      {"a wide character takes two", true, "%4S|", {"\xE4\xB8\xAD"}, 64, "\xE4\xB8\xAD  |"},
      {"Latin-1 pads by bytes", true, "%8S|", {"Gr\xF6\xDF" "e"}, 64, "Gr\xF6\xDF" "e   |"},
      {"no locale pads by bytes", false, "%8S|", {"Gr\xC3\xB6\xC3\x9F" "e"}, 64,
       "Gr\xC3\xB6\xC3\x9F" "e |"},
      {"cut inside a two-byte character", true, "%s", {"ab\xC3\xA4\xC3\xB6"}, 6, "ab\xC3\xA4"},
      {"cut inside a four-byte character", true, "x%s", {"\xF0\x9F\x98\x80"}, 4, "x"},
      {"cut on a boundary", true, "%s", {"ab\xC3\xA4"}, 5, "ab\xC3\xA4"},
      {"Latin-1 cut by bytes", true, "%s", {"ab\xE4\xF6\xFC"}, 5, "ab\xE4\xF6"},
      {"no locale still cuts between characters", false, "%s", {"ab\xC3\xA4\xC3\xB6"}, 6,
       "ab\xC3\xA4"},
      {"no locale, Latin-1 cut by bytes", false, "%s", {"ab\xE4\xF6\xFC"}, 5, "ab\xE4\xF6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_chars::Locale locale(c.locale);
    EXPECT_EQ(run(c.format, c.args, c.cap), c.expected);
  }
}

TEST(Format, ContinueBehindTextWithoutNulStaysInside) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(fmt_text(buf, "%>y"), 7);
  EXPECT_EQ(std::string(buf), "xxxxxxx");
}

TEST(NumberTexts, Conversions) {
  const struct {
    uint64_t v;
    const char* bin;
    const char* hex;
    const char* udec;
    const char* dec;
  } cases[] = {
      {0, "0", "0", "0", "0"},
      {1, "1", "1", "1", "1"},
      {10, "1010", "A", "10", "10"},
      {0xFFFFFFFFFFFFFFFFull,
       "1111111111111111111111111111111111111111111111111111111111111111",
       "FFFFFFFFFFFFFFFF", "18446744073709551615", "-1"},
      {0x8000000000000000ull,
       "1000000000000000000000000000000000000000000000000000000000000000",
       "8000000000000000", "9223372036854775808", "-9223372036854775808"},
      {0x7FFFFFFFFFFFFFFFull,
       "111111111111111111111111111111111111111111111111111111111111111",
       "7FFFFFFFFFFFFFFF", "9223372036854775807", "9223372036854775807"},
      // Where the digit counts and the two-digit and 32-bit steps change.
      {9, "1001", "9", "9", "9"},
      {15, "1111", "F", "15", "15"},
      {16, "10000", "10", "16", "16"},
      {99, "1100011", "63", "99", "99"},
      {100, "1100100", "64", "100", "100"},
      {1000, "1111101000", "3E8", "1000", "1000"},
      {0xFFFFFFFFull, "11111111111111111111111111111111", "FFFFFFFF", "4294967295",
       "4294967295"},
      {0x100000000ull, "100000000000000000000000000000000", "100000000", "4294967296",
       "4294967296"},
      {10000000000000000000ull,
       "1000101011000111001000110000010010001001111010000000000000000000",
       "8AC7230489E80000", "10000000000000000000", "-8446744073709551616"},
  };
  // The count returned is that of the digits, and nothing is written behind
  // their NUL.
  auto check = [](int (*convert)(uint64_t, char*), uint64_t v, const char* want) {
    char buf[70];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(convert(v, buf), static_cast<int>(strlen(want)));
    EXPECT_STREQ(buf, want);
    EXPECT_EQ(buf[strlen(want) + 1], '#');
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.udec);
    check(num_to_bin, c.v, c.bin);
    check(num_to_hex, c.v, c.hex);
    check(num_to_udec, c.v, c.udec);
    check([](uint64_t v, char* dst) { return num_to_dec(static_cast<int64_t>(v), dst); }, c.v,
          c.dec);
    // The formatter's directives take the same conversions.
    char buf[70];
    fmt_text(buf, "%~u %~x", c.v, c.v);
    EXPECT_EQ(std::string(buf), std::string(c.udec) + " " + c.hex);
  }
}

}  // namespace
