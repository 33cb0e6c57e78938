// Table tests of the number parsers: result codes, end pointers and values,
// at the boundaries of every width, the same for the parsers of texts in the
// program's buffers (parse_plain_).
#include "runtime/parse.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// end_at: the offset of the end pointer in the text, or -1 when the parser
// must leave it unchanged.
struct Case {
  const char* text;
  int result;
  // Wide enough for both 0xFFFFFFFF from the unsigned parsers and INT32_MIN from the signed ones,
  // so one table type serves all widths.
  int64_t value;
  int end_at;
};

// Marks an untouched end pointer in end_at. In the value column it means "not compared", but only
// beside a failing result; with result 0, -1 is an ordinary expected value.
constexpr int kUnchanged = -1;
// Lies outside the case texts, so comparing addresses shows whether a parser stored an end
// pointer.
const char kSentinel[] = "sentinel";

// T is named by the caller and must be the parser's exact output type, since &value is handed
// straight to it.
template <class T, class F>
void run_table(const Case* cases, size_t n, F parse) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
    const char* end = kSentinel;
    T value = static_cast<T>(0x55);
    EXPECT_EQ(parse(c.text, &end, &value), c.result);
    if (c.result == 0 || c.value != kUnchanged) {
      EXPECT_EQ(static_cast<int64_t>(value), c.value);
    }
    if (c.end_at == kUnchanged) {
      EXPECT_EQ(end, kSentinel);
    } else {
      EXPECT_EQ(end, c.text + c.end_at);
    }
  }
}

// Too large is found in two places: "10000000000" stops inside the digit loop, while "2147483648"
// is read whole as INT32_MIN and fails only when the sign is turned. Both leave end alone but
// store different values, so the value is not compared.
TEST(ParseI32, Boundaries) {
  const Case cases[] = {
      {"  -12abc", 0, -12, 5},
      {"2147483647", 0, 2147483647, 10},
      {"2147483648", 1, kUnchanged, kUnchanged},
      {"-2147483648", 0, INT32_MIN, 11},
      {"-2147483649", 1, kUnchanged, kUnchanged},
      {"10000000000", 1, kUnchanged, kUnchanged},
      {"-", 2, 0, 1},
      {"- 5", 2, 0, 1},
      {"", 2, 0, 0},
      {"   ", 2, 0, 3},
      {"+5", 2, 0, 0},
      {"12,5", 0, 12, 2},
      {"\t007 ", 0, 7, 4},
      {"0x1F", 0, 0, 1},
  };
  run_table<int32_t>(cases, std::size(cases), parse_i32);
  run_table<int32_t>(cases, std::size(cases), parse_plain_i32);
}

// The digits after the sign go through the u16 reader, which skips white space again; hence "- 5"
// gives -5 here but result 2 from the 32-bit parser. "32768" fails only after that reader has
// finished, so end is set; "65536" fails inside it, so end stays. The value is zeroed first and
// remains 0 on failure.
TEST(ParseI16, Boundaries) {
  const Case cases[] = {
      {"- 5", 0, -5, 3},
      {"32767", 0, 32767, 5},
      {"32768", 1, 0, 5},
      {"-32768", 0, -32768, 6},
      {"-32769", 1, 0, 6},
      {"65536", 1, 0, kUnchanged},
      {"x", 2, 0, 0},
      {"-", 2, 0, 1},
      {" 12)", 0, 12, 3},
  };
  run_table<int16_t>(cases, std::size(cases), parse_i16);
  run_table<int16_t>(cases, std::size(cases), parse_plain_i16);
}

TEST(ParseU16, Boundaries) {
  const Case cases[] = {
      {"65535", 0, 65535, 5},
      {"65536", 1, 0, kUnchanged},       // low 16 bits of 65536
      {"70000", 1, 70000 & 0xFFFF, kUnchanged},
      {"-1", 2, 0, 0},
      {"  0;", 0, 0, 3},
      {"", 2, 0, 0},
  };
  run_table<uint16_t>(cases, std::size(cases), parse_u16);
  run_table<uint16_t>(cases, std::size(cases), parse_plain_u16);
}

// The limit is tested before a digit is added: with "10000" v is already 0x1000 at the fifth
// digit, so that digit is refused. Leading zeros keep v at 0 and never reach the limit.
TEST(ParseHex, Boundaries) {
  const Case cases16[] = {
      {"ffff", 0, 0xFFFF, 4},
      {"10000", 1, 0x1000, kUnchanged},  // the first four digits stay
      {"0000ffff", 0, 0xFFFF, 8},        // leading zeros are not significant
      {"0x1F", 0, 0, 1},
      {"  aB9g", 0, 0xAB9, 5},
      {"g", 2, 0, 0},
  };
  run_table<uint16_t>(cases16, std::size(cases16), parse_hex16);
  run_table<uint16_t>(cases16, std::size(cases16), parse_plain_hex16);
  const Case cases32[] = {
      {"FFFFFFFF", 0, 0xFFFFFFFF, 8},
      {"100000000", 1, 0x10000000, kUnchanged},
      {"123456789", 1, 0x12345678, kUnchanged},
      {"1230,", 0, 0x1230, 4},
      {"", 2, 0, 0},
  };
  run_table<uint32_t>(cases32, std::size(cases32), parse_hex32);
  run_table<uint32_t>(cases32, std::size(cases32), parse_plain_hex32);
}

// The parse_ parsers take a stored text too, made plain first.
TEST(Parse, StoredTextsAreReadPlain) {
  const char* end = nullptr;
  int32_t i = 0;
  const char* text = TXT("  -12abc");
  EXPECT_EQ(parse_i32(text, &end, &i), 0);
  EXPECT_EQ(i, -12);
  // Holds because the text is made plain in place, so end points into the same storage as text.
  EXPECT_EQ(end, text + 5);
  uint16_t h = 0;
  EXPECT_EQ(parse_hex16(TXT("1A2b"), nullptr, &h), 0);
  EXPECT_EQ(h, 0x1A2B);
}

// "12.345" with 2 decimals is padded with zeros, the third decimal '5' asks for rounding, and 1234
// becomes 1235. Decimals are clamped to 0..9, so -3 acts as 0 and 12 as 9.
TEST(ParseFixed, ScalesAndRounds) {
  struct FixedCase {
    const char* text;
    int decimals;
    int result;
    int32_t value;
    int end_at;
  };
  const FixedCase cases[] = {
      {"12.345", 2, 0, 1235, 6},
      {"-1.25", 1, 0, -13, 5},
      {"12", 2, 0, 1200, 2},
      {"7", 9, 1, 0, 1},
      {"12.", 2, 0, 1200, 3},
      {"1.5", -3, 0, 2, 3},
      {"1.25", 12, 0, 1250000000, 4},
      {"1.24", 1, 0, 12, 4},
      {" 3.14x", 2, 0, 314, 5},
      {"-0.5", 0, 0, -1, 4},  // away from zero, sign kept
      {"0.5", 0, 0, 1, 3},
      {"2147483647.5", 0, 1, 2147483647, 12},  // rounding leaves the range
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" with " << c.decimals);
    const char* end = nullptr;
    int32_t value = 0x55;
    EXPECT_EQ(parse_fixed(c.text, &end, c.decimals, &value), c.result);
    // Here 0 beside a failing result means "not compared": "7" with 9 decimals overflows and
    // leaves only a partial number.
    if (c.result == 0 || c.value != 0) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(end, c.text + c.end_at);
  }
}

// End is stored before the digit count is judged, the value only after, so these failures move end
// and keep 0x55.
TEST(ParseFixed, DigitCountFailuresLeaveTheValue) {
  char many[100];
  std::memset(many, '1', 81);
  many[81] = 0;
  const struct {
    const char* text;
    int result;
    int end_at;
  } cases[] = {{".", 2, 1}, {"-", 2, 1}, {"", 2, 0}, {many, 1, 81}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    int32_t value = 0x55;
    EXPECT_EQ(parse_fixed(c.text, &end, 2, &value), c.result);
    EXPECT_EQ(value, 0x55);
    EXPECT_EQ(end, c.text + c.end_at);
  }
  // Must follow the loop, whose last case points into this buffer and needs all 81 digits.
  many[80] = 0;  // exactly 80 digits are read (and do not fit)
  int32_t value = 0;
  EXPECT_EQ(parse_fixed(many, nullptr, 0, &value), 1);
}

// The 16-bit parsers hand locals to the readers they build on, so a null from the caller is only
// met by their own checks.
TEST(Parse, OptionalOutputsMayBeNull) {
  EXPECT_EQ(parse_i32("5", nullptr, nullptr), 0);
  EXPECT_EQ(parse_i16("5", nullptr, nullptr), 0);
  EXPECT_EQ(parse_u16("5", nullptr, nullptr), 0);
  EXPECT_EQ(parse_hex32("5", nullptr, nullptr), 0);
  EXPECT_EQ(parse_hex16("5", nullptr, nullptr), 0);
  EXPECT_EQ(parse_fixed("5", nullptr, 1, nullptr), 0);
}

TEST(Parse, SkipOneStepsOverOneCharacterButNotTheEnd) {
  const char text[] = ", 7";
  EXPECT_EQ(parse_skip_one(text), text + 1);
  EXPECT_EQ(parse_skip_one(text + 1), text + 2);
  EXPECT_EQ(parse_skip_one(text + 3), text + 3);  // the NUL stays
}

}  // namespace
