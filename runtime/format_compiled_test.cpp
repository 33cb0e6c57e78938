// Compiled formats: a TXT format laid out the compiled way gives the text of
// the general way (the same format text read as it runs) for every
// directive and every room; the compiled program holds the format's
// structure but none of its characters; and the check of a call finds what
// each directive takes. (That a call which does not fit its format does not
// compile is held by the build: test/format_check_cases.cpp.)
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "test/chars.h"

namespace {

using fmt_engine::ArgKind;
using fmt_engine::compiled_args;
using fmt_engine::compiled_format_run;
using fmt_engine::compiled_program;
using fmt_engine::compiled_signature;

struct Output {
  int length;
  std::string text;  // up to the NUL
  bool inside;       // nothing written at or beyond the room
};

// One way's output in a destination of cap bytes that holds prefill (for
// "%>") and is marked behind it.
template <class Format>
Output output_of(size_t cap, const char* prefill, Format run) {
  std::vector<char> buf(cap + 16, '#');
  const size_t fill = std::min(std::strlen(prefill), cap);
  std::memcpy(buf.data(), prefill, fill);
  if (fill < cap) buf[fill] = 0;
  const int n = run(buf.data(), cap);
  Output o{n, cap == 0 ? std::string() : std::string(buf.data()), true};
  for (size_t i = cap; i < buf.size(); ++i) o.inside = o.inside && buf[i] == '#';
  return o;
}

// The TXT format the compiled way (its arguments filled up with 0 to the
// count its directives take, as a directive past the last argument reads
// 0) and its text the general way, from a copy that is no stored text: the
// same output for every room from none to more than it needs; with the
// most room, the expected text.
template <class Source, class... A>
void expect_alike(stored::Text<Source> format, const char* text, const char* prefill,
                  const char* expected, const A&... a) {
  SCOPED_TRACE(testing::Message() << "format \"" << text << "\"");
  std::vector<FmtArg> items = {FmtArg(a)...};
  const int given = static_cast<int>(items.size());
  items.resize(std::max<size_t>(items.size(), compiled_args<Source>) + 1, FmtArg(0));
  const std::string copy = text;
  const size_t most = std::strlen(expected) + std::strlen(prefill) + 8;
  std::vector<size_t> caps;
  for (size_t cap = 0; cap <= most; ++cap) caps.push_back(cap);
  caps.push_back(600);
  for (size_t cap : caps) {
    SCOPED_TRACE(testing::Message() << "room " << cap);
    const Output compiled = output_of(cap, prefill, [&](char* d, size_t c) {
      return compiled_format_run<Source>(d, c, format.form, items.data());
    });
    const Output general = output_of(cap, prefill, [&](char* d, size_t c) {
      return fmt_text_v(d, c, copy.c_str(), FmtArgs{items.data(), given});
    });
    EXPECT_EQ(compiled.length, general.length);
    EXPECT_EQ(compiled.text, general.text);
    EXPECT_EQ(compiled.length, static_cast<int>(compiled.text.size()));
    EXPECT_TRUE(compiled.inside) << "the compiled way wrote beyond the room";
    EXPECT_TRUE(general.inside);
    if (cap == 600) {
      EXPECT_EQ(compiled.text, expected);
    }
  }
}

// A row of the table: the format once, as a TXT text and as its plain copy.
#define ALIKE(format, expected, ...) \
  expect_alike(TXT(format), format, "", expected __VA_OPT__(, ) __VA_ARGS__)
#define ALIKE_BEHIND(prefill, format, expected, ...) \
  expect_alike(TXT(format), format, prefill, expected __VA_OPT__(, ) __VA_ARGS__)

const long long kMin64 = INT64_MIN;

TEST(CompiledFormat, EveryDirectiveGivesTheTextOfTheGeneralWay) {
  // numbers
  ALIKE("%i", "-2147483648", INT32_MIN);
  ALIKE("%~i", "-9223372036854775808", kMin64);
  ALIKE("%i", "-1", 0x1FFFFFFFFLL);  // the low 32 bits of the slot
  ALIKE("%l|%L", "-7|0", -7, 0);
  ALIKE("%x %X", "FF FF", 255, 255u);
  ALIKE("%y", "ABC", 0xABC);
  ALIKE("%x", "FFFFFFFF", -1);
  ALIKE("%~x", "FFFFFFFFFFFFFFFF", -1LL);
  ALIKE("%b|%~b", "101|11111111", 5, 255ull);
  ALIKE("%u|%u", "0|4294967295", 0, -1);
  ALIKE("%~u", "18446744073709551615", -1LL);
  // texts
  ALIKE("%s", "A", 'A');
  ALIKE("[%s]", "[]", TextArg(0));
  ALIKE("%s|%s", "a text|Stored", "a text", TXT("Stored"));
  ALIKE("%5s|%5S|%1s|%05s", "   ab|ab   |abc|000ab", "ab", "ab", "abc", "ab");
  ALIKE("%~s", "wide", "wide");
  ALIKE("%3S|%3s|%4S|%04s|%2s", "A  |   |abcdef|00ab|xyz", 'A', TextArg(0), "abcdef", "ab", "xyz");
  ALIKE("<%s>", "<a longer text than the first eight bytes>",
        "a longer text than the first eight bytes");
  // blank zero, plus
  ALIKE("% i%%", "  ", 0);
  ALIKE("%i%%", "0%", 0);
  ALIKE("%-i|%- i|% i", "-|-|7", 0, 0, 7);
  ALIKE("%05 i|", "     |", 0);
  ALIKE("%+i %+i %+i", "+5 0 -5", 5, 0, -5);
  // grouping and precision
  ALIKE("%,i|%;i|%,i|%,i", "1,234,567|123|1234|-12,345", 1234567, 123, 1234, -12345);
  ALIKE("%;i|%+,i", "-1,234|+1234", -1234, 1234);
  ALIKE("%;~i", "-9,223,372,036,854,775,808", kMin64);
  ALIKE("%.2i|%.2i|%,.2i|%;.2i", "0.05|-12.34|1234.56|1,234.56", 5, -1234, 123456, 123456);
  ALIKE("%,.2i|%8.2i|%8.2I|%5.i|%08.2i", "12,345.67|  123.45|123.45  |0.00003|    0.05", 1234567,
        12345, 12345, 3, 5);
  // widths and the side of the fill
  ALIKE("%5i|%05i|%5I|%05I|%2i", "   42|00-12|42   |42000|12345", 42, -12, 42, 42, 12345);
  ALIKE("%64i|", "                                                              42|", 42);
  ALIKE("%65I|", "42                                                               |", 42);
  ALIKE("%010u|%08x|%4X|%0Y", "0000000007|00000ABC|F   |0", 7u, 0xABCu, 15u, 0u);
  ALIKE("%*i|%*S|", "  7|ab  |", 3, 7, 4, "ab");
  ALIKE("%*i", "<bad width 2000>42", 2000, 42);
  ALIKE("%*i", "<bad width -1>42", -1, 42);
  // plural endings
  ALIKE("%i%1p %i%1p %i%2p %i%3p %i%3p", "1 2s 2es 1y 2ies", 1, 2, 2, 1, 2);
  ALIKE("%i%4p %i%4p %i%5p %i%5p|%i%0p", "1es 2 1s 3|2", 1, 2, 1, 3, 2);
  ALIKE("%i% i%5p|%i% i%5p", "1 s|3 ", 1, 0, 3, 0);
  // unknown letters, and formats that end inside a directive
  ALIKE("%q|%3q|%3Q", "?q|  ?q|?  Q");
  ALIKE("ab%", "ab");
  ALIKE("ab%5", "ab");
  ALIKE("ab%,", "ab");
  ALIKE("ab%5*", "ab", 3);
  // arguments that the call does not give read 0
  ALIKE("%i %s|%x", "0 |0");
  ALIKE("%i %i", "9 0", 9);
  // the output so far: continued behind, trailing blanks taken back
  ALIKE_BEHIND("ab", "%>x", "abx");
  ALIKE_BEHIND("abcdef", "%>%s|", "abcdef12|", "12");
  ALIKE("ab  %W", "ab");
  ALIKE("a \t%wb", "ab");
  ALIKE("%5s%W|", "|", "");
  ALIKE("%3i  %W%%", "  5%", 5);
}

TEST(CompiledFormat, RunsAndProgramsOfEveryLengthGiveTheTextOfTheGeneralWay) {
  ALIKE("plain", "plain");
  ALIKE("sixteen bytes ok", "sixteen bytes ok");
  ALIKE("a run of plain characters longer than a step keeps: %s, and %u more",
        "a run of plain characters longer than a step keeps: x, and 3 more", "x", 3);
  // More steps than the general way reads at once: the call state (the
  // blank-zero mark of the last directive) goes on across its parts.
  ALIKE("%i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i %i "
        "%i %i %i %i %i %i %i %i %i %i %i %i %i %i %i |%% % i%%|",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 "
        "34 35 36 37 38 39 40 |%   |",
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
        26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40);
  // The line writers' formats, with the values of a list line.
  ALIKE("%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i",
        "1A    \"Bathroom fitting set\"  18   6  14-Apr-2008 07:16", 0x1A,
        "Bathroom fitting set", 18, 6, 14, "Apr", 2008, 7, 16);
  ALIKE("  <%x, %1I> ", "  <7BD, 1> ", 0x7BD, 1);
  ALIKE("  <%u, %1I> ", "  <1968, 2147483647> ", 1968, INT32_MAX);
  ALIKE("%u \"%s\" %3i %3i %3S, %s, %2i-%s-%i %02i:%02i %10i ; (%x)",
        "4096 \"Zinc-plated padlock\" 201 115 PN , GHO,  2-Sep-2008 22:29    9302046 ; (1000)",
        4096, "Zinc-plated padlock", 201, 115, "PN", "GHO", 2, "Sep", 2008, 22, 29, 9302046,
        0x1000);
}

TEST(CompiledFormat, TextsInUtf8PadByCellsAndAreCutOnBoundaries) {
  for (bool locale : {true, false}) {
    SCOPED_TRACE(testing::Message() << "locale " << locale);
    test_chars::Locale utf8(locale);
    ALIKE("%8S|", locale ? "Gr\xC3\xB6\xC3\x9F" "e   |" : "Gr\xC3\xB6\xC3\x9F" "e |",
          "Gr\xC3\xB6\xC3\x9F" "e");
    ALIKE("x%s", "x\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80");
    ALIKE("%s|%s", "ab\xC3\xA4\xC3\xB6|ab\xE4\xF6\xFC", "ab\xC3\xA4\xC3\xB6", "ab\xE4\xF6\xFC");
  }
}

// The compiled format through the call that checks it, on a stored text
// that is masked until its first use and plain after it.
TEST(CompiledFormat, CheckedCallsUnmaskTheFormatOnce) {
  char buf[64];
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(fmt_text(buf, TXT("%i item%1p: %s"), 2 + round, TXT("stored")), 15);
    EXPECT_STREQ(buf, round == 0 ? "2 items: stored" : "3 items: stored");
  }
  EXPECT_EQ(fmt_text_n(buf, 5, TXT("%s"), "a long text"), 4);
  EXPECT_STREQ(buf, "a lo");
  char none[1] = {'#'};
  EXPECT_EQ(fmt_text_n(none, 0, TXT("abc")), 0);
  EXPECT_EQ(none[0], '#');
}

// The program kept for a compiled format: the steps' structure, and none of
// the format's characters (they are read from the stored text).
template <class Source>
void expect_structure_only(stored::Text<Source>, const char* text) {
  SCOPED_TRACE(text);
  const auto& program = compiled_program<Source>;
  const size_t steps = sizeof program.steps / sizeof program.steps[0];
  uint32_t run_total = 0;
  for (size_t k = 0; k < steps; ++k) {
    const fmt_engine::FormatStep& s = program.steps[k];
    for (char c : s.run) EXPECT_EQ(c, 0) << "step " << k;
    run_total += s.run_length;
    if (s.run_length > 0) {
      EXPECT_EQ(std::string(text + s.run_at, s.run_length).find('%'), std::string::npos);
    }
  }
  EXPECT_EQ(program.steps[steps - 1].kind, fmt_engine::Step::stop);
  // The runs are the plain characters of the format: all of them but its
  // directives'.
  size_t directives = 0;
  for (const char* c = text; *c != 0; ++c) {
    if (*c != '%') continue;
    const char* d = c + 1;
    while (*d != 0 && !(std::isalpha(static_cast<unsigned char>(*d)) || *d == '%')) ++d;
    directives += static_cast<size_t>(d + 1 - c);
    c = d;
  }
  EXPECT_EQ(run_total + directives, std::strlen(text));
}

template <class Source>
const auto& program_of(stored::Text<Source>) {
  return compiled_program<Source>;
}

TEST(CompiledFormat, ProgramHoldsTheStructureAndNoCharacter) {
  expect_structure_only(TXT("%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i"),
                        "%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i");
  expect_structure_only(TXT("  <%x, %1I> "), "  <%x, %1I> ");
  expect_structure_only(TXT("line %u is %~u characters long; at most %u, 100%% sure"),
                        "line %u is %~u characters long; at most %u, 100%% sure");
  const auto& head = program_of(TXT("%5u of %5u entries"));
  EXPECT_EQ(head.steps[0].kind, fmt_engine::Step::plain_unsigned);
  EXPECT_EQ(head.steps[0].width, 5);
  EXPECT_EQ(head.steps[1].run_length, 4u);
  EXPECT_EQ(head.steps[1].run_at, 3u);
  EXPECT_EQ(head.steps[2].run_length, 8u);
}

// What the check of a call holds each argument against.
template <class Source>
void expect_signature(stored::Text<Source>, std::vector<ArgKind> kinds, bool letters_known = true,
                      bool ends_outside = true) {
  constexpr fmt_engine::Signature sig = compiled_signature<Source>();
  ASSERT_EQ(sig.count, static_cast<int>(kinds.size()));
  for (size_t k = 0; k < kinds.size(); ++k) EXPECT_EQ(sig.kinds[k], kinds[k]) << "argument " << k;
  EXPECT_EQ(sig.letters_known, letters_known);
  EXPECT_EQ(sig.ends_outside, ends_outside);
}

TEST(CompiledFormat, CheckKnowsWhatEachDirectiveTakes) {
  using K = ArgKind;
  expect_signature(TXT("plain, 100%% %> %W"), {});
  expect_signature(TXT("%s %i %u %x %y %b %l"),
                   {K::text, K::number, K::number, K::number, K::number, K::number, K::number});
  expect_signature(TXT("%~i %~x %~s %3S %,.2I"),
                   {K::wide_number, K::wide_number, K::text, K::text, K::number});
  expect_signature(TXT("%*i %*.*~u %3p"), {K::width, K::number, K::width, K::width, K::wide_number});
  expect_signature(TXT("%i %q"), {K::number}, false);
  expect_signature(TXT("%i %5"), {K::number}, true, false);
  expect_signature(TXT("%*"), {K::width}, true, false);
}

}  // namespace
