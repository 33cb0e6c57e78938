// Corner cases of the text operations, byte arrays, the ScratchRing and the
// command-line split, as tables.
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os.h"

namespace {

// Each row compares the whole class byte, so a bit too many fails as well as one missing: 'A' must
// be exactly 0x81 and 'G' exactly 0x01. Space has kBlank and is printable; tab, LF and CR are not.
TEST(CharClass, Classes) {
  const struct {
    int c;
    uint8_t classes;
  } cases[] = {
      {'A', kUpper | kHexDigit}, {'G', kUpper},  {'f', kLower | kHexDigit}, {'z', kLower},
      {'0', kDigit | kHexDigit}, {' ', kSpace | kBlank}, {'\t', kSpace | kControl},
      {'\n', kSpace | kControl}, {'\r', kSpace | kControl}, {'.', kPunct}, {'~', kPunct},
      {0, kControl},             {127, kControl}, {0x82, 0},              {0xFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(char_class[c.c], c.classes);
  }
}

// One buffer runs through the test, so each step builds on the text left by the one before.
// Literal 0 selects the code form and gives the empty text, not a null pointer.
TEST(Text, CopyAppendAndLength) {
  char buf[32];
  text_copy(buf, 65);
  EXPECT_STREQ(buf, "A");
  text_copy(buf, 0);
  EXPECT_STREQ(buf, "");
  text_copy(buf, "abc");
  text_append(buf, 'd');
  text_append(buf, TXT("ef"));
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(text_len(buf), 6);
  // Copying toward lower addresses in one buffer.
  text_copy(buf, buf + 2);
  // The ranges overlap, so each byte has to be read before it is overwritten; the NUL moves from
  // offset 6 to 4.
  EXPECT_STREQ(buf, "cdef");

  const struct {
    const char* src;
    int n;
    const char* expected;
  } copies[] = {{"abcdef", 3, "abc"}, {"ab", 5, "ab"}, {"abc", 0, ""}, {"abc", -4, ""}};
  for (const auto& c : copies) {
    SCOPED_TRACE(c.n);
    // Refilling with '#' makes a stray write visible. For {"ab", 5} the text and its NUL take
    // bytes 0 to 2 and byte 3 must stay '#', so a short source is not padded up to n. A negative n
    // acts like 0.
    std::memset(buf, '#', sizeof buf);
    text_copy_n(buf, c.src, c.n);
    EXPECT_STREQ(buf, c.expected);
    EXPECT_EQ(buf[std::strlen(c.expected) + 1], '#');  // at most n + 1 bytes
  }
}

TEST(Text, Compare) {
  const struct {
    const char* a;
    const char* b;
    int n;  // 99: text_compare
    int expected;
  } cases[] = {
      {"abc", "abc", 99, 0},  {"abc", "abd", 99, -1}, {"abd", "abc", 99, 1},
      {"ab", "abc", 99, -1},  {"\x82", "a", 99, 1},   {"a", "b", 0, -1},
      {"ab", "ac", -3, 0},    {"ab", "ac", 1, 0},     {"ab", "ac", 2, -1},
      {"abc", "abd", 2, 0},   {"ab", "ab", 10, 0},    {"b", "a", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " n=" << c.n);
    // Bytes order as unsigned: 0x82 is 130 and sorts after 'a' (97), where a signed char would
    // sort before it. With n below 1 the first characters still count, so "a" and "b" differ for n
    // = 0, while "ab" and "ac" are equal for n = -3.
    EXPECT_EQ(c.n == 99 ? text_compare(c.a, c.b) : text_compare_n(c.a, c.b, c.n), c.expected);
  }
}

// Position of a found pattern, -1 for none.
int at(const char* text, const char* found) { return found ? static_cast<int>(found - text) : -1; }

TEST(Text, FindAndCount) {
  const char* t = "abcabcab";
  EXPECT_EQ(at(t, text_find(t, 0)), -1);
  EXPECT_EQ(at(t, text_find(t, "")), -1);
  EXPECT_EQ(at(t, text_find(t, 'c')), 2);
  EXPECT_EQ(at(t, text_find(t, "cab")), 2);
  EXPECT_EQ(at(t, text_find(t, "abd")), -1);
  EXPECT_EQ(at(t, text_find(t, "abcabcabc")), -1);

  const struct {
    const char* pattern;
    int n;
    int expected;
  } within[] = {
      {"cab", 5, 2}, {"cab", 4, -1}, {"ab", 100, 0}, {"b", 1, -1},
      {"b", 2, 1},   {"", 8, -1},    {"x", 100, -1}, {"abc", 2, -1},
  };
  // A match has to lie wholly inside the first n characters: "cab" takes offsets 2 to 4, so n = 5
  // finds it and n = 4 does not. The NUL ends the search too, so n may exceed the length.
  for (const auto& c : within) {
    SCOPED_TRACE(testing::Message() << c.pattern << " within " << c.n);
    EXPECT_EQ(at(t, text_find_within(t, c.pattern, c.n)), c.expected);
  }

  const struct {
    const char* text;
    const char* pattern;
    int expected;
  } counts[] = {{"aaaa", "aa", 2}, {"abcabcab", "ab", 3}, {"abc", "", 0}, {"", "a", 0},
                {"a.b.c", ".", 2}};
  // Matches are counted without overlap: "aaaa" holds "aa" at offsets 0 and 2, not also at 1.
  for (const auto& c : counts) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.pattern);
    EXPECT_EQ(text_count(c.text, c.pattern), c.expected);
  }
  EXPECT_EQ(text_count("a,b,c", ','), 2);
}

TEST(Text, ReplaceAllAndInsert) {
  const struct {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
    int count;
  } cases[] = {
      {"aab", "ab", "b", "ab", 1},  // the search resumes behind the replacement
      {"abab", "ab", "abab", "abababab", 2},
      {"a-b-c", "-", "", "abc", 2},
      {"abc", "", "x", "abc", 0},
      {"xyz", "q", "r", "xyz", 0},
      {"aaa", "a", "aa", "aaaaaa", 3},
  };
  // The text changes in place, so buf leaves room for growth: "abab" goes from 4 to 8 characters.
  // Searching the inserted text again would never end in that row, as "abab" itself contains "ab".
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << ": " << c.find << " -> " << c.replacement);
    char buf[64];
    std::strcpy(buf, c.text);
    EXPECT_EQ(text_replace_all(buf, c.find, c.replacement), c.count);
    EXPECT_STREQ(buf, c.expected);
  }
  char buf[32] = "a,b";
  EXPECT_EQ(text_replace_all(buf, ',', TXT(", ")), 1);
  EXPECT_STREQ(buf, "a, b");

  char ins[32] = "helloworld";
  text_insert(ins + 5, ", ");
  EXPECT_STREQ(ins, "hello, world");
  text_insert(ins, "");
  EXPECT_STREQ(ins, "hello, world");
  text_insert(ins + 12, '!');
  EXPECT_STREQ(ins, "hello, world!");
}

TEST(Text, CaseAndTrimming) {
  const struct {
    const char* text;
    const char* upper;
    const char* left;
    const char* right;
  } cases[] = {
      {"ab \t", "AB \t", "ab \t", "ab"},
      {"   ", "   ", "", ""},
      {" \tx y\n", " \tX Y\n", "x y\n", " \tx y"},
      {"\x82z{", "\x82Z{", "\x82z{", "\x82z{"},
      {"", "", "", ""},
  };
  // The operations work in place, so buf is loaded afresh before each. '{' is the code right after
  // 'z'; a range check one too wide in text_upper would change it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buf[32];
    std::strcpy(buf, c.text);
    text_upper(buf);
    EXPECT_STREQ(buf, c.upper);
    std::strcpy(buf, c.text);
    text_trim_left(buf);
    EXPECT_STREQ(buf, c.left);
    std::strcpy(buf, c.text);
    text_trim_right(buf);
    EXPECT_STREQ(buf, c.right);
  }
}

TEST(Text, Words) {
  const char* t = "  one   two ";
  EXPECT_EQ(at(t, text_skip_blanks(t)), 2);
  EXPECT_EQ(at(t, text_next_word(t)), 2);
  EXPECT_EQ(text_next_word("   "), nullptr);
  // The result points to the last character of the word, not behind it: "one" takes offsets 2 to
  // 4.
  EXPECT_EQ(at(t, text_word_end(t + 2)), 4);
  EXPECT_EQ(at(t, text_word_end(t + 5)), 4);  // on white space: one before
  EXPECT_EQ(at(t, text_word_end(t + 12)), 11);  // on the NUL: one before

  const struct {
    const char* text;
    int count;
  } counts[] = {{"  one   two ", 2}, {"", 0}, {"   ", 0}, {"x", 1}, {"a\tb\nc", 3}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_word_count(c.text), c.count);
  }

  const struct {
    const char* text;
    int k;
    int result;
    const char* word;
  } words[] = {
      {"one two", 0, 0, ""},     {"one two", -1, 0, ""},  {"one two", 3, 1, ""},
      {"  one   two ", 2, 0, "two"}, {"  one   two ", 1, 0, "one"}, {"", 1, 1, ""},
  };
  // Words count from 1. A k of 0 or less returns 0 and still gives an empty text, so a result of 0
  // alone does not prove that a word was found. The "junk" shows whether dst is written in every
  // case.
  for (const auto& c : words) {
    SCOPED_TRACE(testing::Message() << c.text << " k=" << c.k);
    char buf[16] = "junk";
    EXPECT_EQ(text_word(c.text, c.k, buf), c.result);
    EXPECT_STREQ(buf, c.word);
  }
}

TEST(ByteArrays, BitsFillMove) {
  uint8_t bits[4] = {};
  bits_put(bits, 0, 1);
  EXPECT_EQ(bits[0], 0x80);
  // Bits count from the high end of each byte: index 9 is byte 1 (9 >> 3), mask 0x80 >> 1 = 0x40.
  bits_put(bits, 9, 1);
  EXPECT_EQ(bits[1], 0x40);
  EXPECT_TRUE(bits_get(bits, 9));
  bits_put(bits, 0, 0);
  EXPECT_EQ(bits[0], 0x00);
  EXPECT_EQ(bits[1], 0x40);

  char buf[8] = "abcdefg";
  mem_fill(buf, 0, 'x');
  mem_fill(buf, -2, 'x');
  EXPECT_STREQ(buf, "abcdefg");
  mem_fill(buf + 1, 3, 'x');
  EXPECT_STREQ(buf, "axxxefg");

  // Overlapping moves in both directions, in bytes and in 4-byte units.
  const struct {
    int src;
    int dst;
    int n;
    const char* expected;
  } moves[] = {
      {0, 4, 8, "012301234567CDEF"}, {4, 0, 8, "456789AB89ABCDEF"},
      {1, 3, 5, "0121234589ABCDEF"}, {3, 1, 5, "0345676789ABCDEF"},
      {0, 4, 0, "0123456789ABCDEF"}, {0, 4, -4, "0123456789ABCDEF"},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(testing::Message() << m.src << " -> " << m.dst << " n=" << m.n);
    // For {0, 4, 8} a plain forward copy would reread bytes it had just written and give
    // "012301230123CDEF"; {4, 0, 8} breaks a plain backward copy in the same way. The alignment
    // makes offsets 0 and 4 multiples of four in memory, and 1 and 3 not.
    alignas(4) char area[17] = "0123456789ABCDEF";
    mem_move(area + m.src, area + m.dst, m.n);
    EXPECT_STREQ(area, m.expected);
  }
}

TEST(ScratchRing, WrapsAtTheEnd) {
  scratch_reset_for_test(kScratchRingSize - 60);
  // From 99,940 a block of 59 ends at 99,999 and fits. The block of 60 below would end exactly at
  // 100,000, the size of the ring, and goes to the start instead.
  char* first = scratch_alloc(59);
  EXPECT_EQ(scratch_position_for_test(), kScratchRingSize - 1);
  scratch_reset_for_test(kScratchRingSize - 60);
  char* wrapped = scratch_alloc(60);
  EXPECT_EQ(wrapped, first - (kScratchRingSize - 60));
  EXPECT_EQ(scratch_position_for_test(), 60);
  char* next = scratch_alloc(10);
  EXPECT_EQ(next, wrapped + 60);
  EXPECT_EQ(scratch_alloc(kScratchRingSize), nullptr);  // never fits: refused
}

TEST(CommandLine, SplitsPathAndTail) {
  // Full paths with slashes; Windows paths: platform/win32/process_test.cpp.
  if (os_path_separator() != '/') GTEST_SKIP() << "POSIX paths";
  const struct {
    const char* line;
    const char* dir;
    const char* name;
    const char* tail;
  } cases[] = {
      {"/opt/ls/listsync base list.txt", "/opt/ls/", "listsync", " base list.txt"},
      {"\"/opt/a b/listsync\" base  list", "/opt/a b/", "listsync", " base  list"},
      {"\"/opt/a b/listsync", "/opt/a b/", "listsync", ""},
      {"/opt/x/../y/./prog", "/opt/x/../y/", "prog", ""},  // ".." left to the file system
      {"/prog\t--ALL", "/", "prog", "\t--ALL"},
  };
  // White space before the first argument stays in the tail. Quotes are dropped from dir and name;
  // without a closing quote the path runs to the end of the line and the tail is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    char dir[260] = "junk";
    char name[260] = "junk";
    char tail[32768] = "junk";
    cmdline_split_line(c.line, dir, name, tail);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(tail, c.tail);
  }
  // Only the tail wanted; a line that begins with white space has an empty path.
  char tail[32768];
  cmdline_split_line("  a b", nullptr, nullptr, tail);
  EXPECT_STREQ(tail, "  a b");
}

TEST(CommandLine, UsesTheProcessCommandLine) {
  // Full paths with slashes; Windows paths: platform/win32/process_test.cpp.
  if (os_path_separator() != '/') GTEST_SKIP() << "POSIX paths";
  char arg0[] = "/usr/local/bin/listsync";
  char arg1[] = "base";
  char arg2[] = "my list";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  // The arguments have to be set before the line is read. They are joined by single spaces without
  // quotes, so the tail no longer shows that "my list" was one argument.
  os_set_args(3, argv);
  EXPECT_STREQ(os_command_line(), "/usr/local/bin/listsync base my list");
  char dir[260];
  char name[260];
  char tail[32768];
  cmdline_split(dir, name, tail);
  EXPECT_STREQ(dir, "/usr/local/bin/");
  EXPECT_STREQ(name, "listsync");
  EXPECT_STREQ(tail, " base my list");
}

}  // namespace
