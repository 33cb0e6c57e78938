// Tests of the reference database: the entry index, the PendingSet and the
// loading of entries, on small reference files in a folder of their own.
#include "app/refdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_files.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"
#include "test/chars.h"
#include "test/channel.h"
#include "test/std_handles.h"

namespace {

using testing::HasSubstr;

// One database line in the documented layout.
struct Line {
  std::string number;
  std::string name = "Name";
  std::string grade = "3";
  std::string level = "7";
  std::string amount = "64";
  std::string date = "3/5/2001";
  std::string time = "09:07";
  std::string text() const {
    return number + "," + grade + "," + level + ",f4," + amount + ",f6,f7,f8," + date + "," +
           time + ",\"" + name + "\"\r\n";
  }
};

std::string lines(const std::vector<Line>& all) {
  std::string t;
  for (const Line& l : all) t += l.text();
  return t;
}

// Each test works in a folder of its own, which is also the current folder
// (the index file has a fixed name). A death test's child runs the test body
// again and finds the same folder. Handles are opened where they are used:
// a file that the parent held open would be locked against the child.
class RefDb : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std_handles_init();
    month_names_fill();
    dir_ = std::filesystem::temp_directory_path() /
           ("listsync_refdb_" + std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY))) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    run_options = RunOptions{};
    group_pass = false;
    stamp_fallbacks = 0;
  }
  void TearDown() override {
    close_all();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    group_pass = false;
    run_options = RunOptions{};
  }

  static void write(const char* file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  // Writes both reference files and opens them as the run does.
  static void open_refs(const std::string& simple, const std::string& group = "") {
    write("db.itm", simple);
    write("db.grp", group);
    ASSERT_EQ(file_open("db.itm", 0, &run_files.simple_ref), 0);
    ASSERT_EQ(file_open("db.grp", 0, &run_files.group_ref), 0);
  }
  static void close_all() {
    for (Handle* h : {&run_files.index, &run_files.simple_ref, &run_files.group_ref}) {
      if (*h != kNoHandle) file_close(*h);
      *h = kNoHandle;
    }
  }
  static std::vector<int> pending_list() {
    std::vector<int> all;
    for (int n = 0; n < kIndexSlots; ++n) {
      if (bits_get(pending_set, n)) all.push_back(n);
    }
    return all;
  }
  // The index file's bytes, read through the run's own handle: the file is
  // held without sharing, so no second handle may read it meanwhile. The
  // run seeks before every use of the handle.
  static std::string index_bytes() {
    std::string bytes;
    file_seek(run_files.index, 0);
    char block[4096];
    for (int n; (n = file_read(run_files.index, block, sizeof block)) > 0;) bytes.append(block, n);
    return bytes;
  }
  static uint32_t slot(const std::string& index, int n) {
    const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(index[3 * n + i])); };
    return b(0) | b(1) << 8 | b(2) << 16;
  }

  std::filesystem::path dir_;
  std::filesystem::path old_;
};

TEST_F(RefDb, LinesOf16TimesTheNumberAreOneEntryAndTheLastAdmittedWins) {
  const std::string head = "; simple entries\r\n";
  const Line first{"1230", "First"}, second{"1235", "Second"}, third{"123F", "third ~del"};
  const std::string text = head + first.text() + second.text() + third.text();
  for (bool admit : {false, true}) {
    SCOPED_TRACE(admit);
    run_options.admit_all = admit;
    open_refs(text);
    index_build();
    EXPECT_EQ(pending_list(), std::vector<int>{0x123});
    const std::string index = index_bytes();
    ASSERT_EQ(index.size(), static_cast<size_t>(kIndexFileSize));
    const size_t winner = admit ? head.size() + first.text().size() + second.text().size()
                                : head.size() + first.text().size();
    EXPECT_EQ(slot(index, 0x123), winner);
    EXPECT_EQ(index.find_first_not_of('\xFF'), 3u * 0x123);  // every other slot is absent
    EXPECT_EQ(index.find_first_not_of('\xFF', 3 * 0x123 + 3), std::string::npos);
    ReferenceEntry e{};
    reference_load(0x123, &e);
    EXPECT_STREQ(e.name, admit ? "third ~del" : "Second");
    EXPECT_EQ(reference_number, 0x123);
    close_all();
  }
}

TEST_F(RefDb, LinesThatDoNotBeginWithFourHexDigitsAreIgnored) {
  open_refs(
      "12 3,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"Blank\"\r\n"
      "GHIJ,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"Letters\"\r\n"
      "123,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"Three\"\r\n"
      "0x12,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"Prefix\"\r\n"
      " 4560,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"Indented\"\r\n"
      "; 4570 comment\r\n"
      "\r\n"
      "abcD,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"Lower case\"\r\n");
  index_build();
  EXPECT_EQ(pending_list(), std::vector<int>{0xABC});
}

TEST_F(RefDb, EmptyNamesAndTheExclusionWordAreAdmittedOnlyWithAdmitAll) {
  struct Case {
    const char* number;
    const char* name;
    bool admitted;  // without admit_all
  } const cases[] = {
      {"0010", "Normal", true},       {"0020", "   ", false},         {"0030", "", false},
      {"0040", "Old ~DEL", false},    {"0050", "x~Del y", false},     {"0060", "~del", false},
      {"0070", "~ DEL", true},        {"0080", "  spaced  ", true},   {"00B0", "a~dEl", false},
      {"00C0", "~DE", true},          {"00D0", "x\" ~DEL", false},   {"00E0", "~~DEL", false},
  };
  std::string text;
  for (const Case& c : cases) text += Line{c.number, c.name}.text();
  // A line without the name separator has no name for the index build.
  text += "0090 3 7 f4 64 f6 f7 f8 3/5/2001 09:07 \"No separator\"\r\n";
  // A line that ends right behind the separator.
  text += "00A0,3,7,f4,64,f6,f7,f8,3/5/2001,09:07,\"\r\n";
  for (bool admit : {false, true}) {
    SCOPED_TRACE(admit);
    run_options.admit_all = admit;
    open_refs(text);
    index_build();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(bits_get(pending_set, std::stoi(c.number, nullptr, 16) >> 4), admit || c.admitted);
    }
    EXPECT_EQ(bits_get(pending_set, 9), admit);
    EXPECT_EQ(bits_get(pending_set, 10), admit);
    if (admit) {
      ReferenceEntry e{};
      reference_load(9, &e);  // loading takes the name by its quotes
      EXPECT_STREQ(e.name, "No separator");
      reference_load(2, &e);
      EXPECT_STREQ(e.name, "   ");
    }
    close_all();
  }
}

TEST_F(RefDb, TheIndexJudgesTheNameCutTo70Characters) {
  const std::string long_name = std::string(70, 'a') + "~DEL";
  // The exclusion word counts only where it lies wholly within the cut.
  const std::string across_cut = std::string(67, 'a') + "~DEL";
  const std::string up_to_cut = std::string(66, 'a') + "~del";
  open_refs(Line{"0010", long_name}.text() + Line{"0020", across_cut}.text() +
            Line{"0030", up_to_cut}.text() + Line{"0040", std::string(70, ' ') + "x"}.text());
  index_build();
  EXPECT_TRUE(bits_get(pending_set, 1));
  EXPECT_TRUE(bits_get(pending_set, 2));
  EXPECT_FALSE(bits_get(pending_set, 3));
  EXPECT_FALSE(bits_get(pending_set, 4));  // blank within the cut
  ReferenceEntry e{};
  reference_load(1, &e);
  EXPECT_EQ(std::string(e.name), std::string(70, 'a'));
}

// A UTF-8 database name is cut to 70 characters, not 70 bytes, within the
// 199 bytes of the name buffer, and the index judges the same cut.
TEST_F(RefDb, Utf8NamesAreCutTo70Characters) {
  test_chars::Locale locale;
  using test_chars::times;
  const std::string umlauts = times("\xC3\xA4", 80);
  const std::string ideographs = times("\xE4\xB8\xAD", 80);
  // "~DEL" behind 66 two-byte characters lies within the cut (byte 132).
  const std::string excluded = times("\xC3\xA4", 66) + "~DEL";
  const std::string latin1(80, '\xE4');
  open_refs(Line{"0010", umlauts}.text() + Line{"0020", ideographs}.text() +
            Line{"0030", excluded}.text() + Line{"0040", latin1}.text());
  index_build();
  EXPECT_FALSE(bits_get(pending_set, 3));
  ReferenceEntry e{};
  reference_load(1, &e);
  EXPECT_EQ(std::string(e.name), times("\xC3\xA4", 70));
  reference_load(2, &e);
  EXPECT_EQ(std::string(e.name), times("\xE4\xB8\xAD", 66));  // 198 bytes
  reference_load(4, &e);
  EXPECT_EQ(std::string(e.name), std::string(70, '\xE4'));  // Latin-1: 70 bytes
}

TEST_F(RefDb, GroupNumbersAreTakenWhole) {
  group_pass = true;
  open_refs(Line{"0010", "simple"}.text(),
            Line{"ABCD", "Group"}.text() + Line{"0010", "Sixteen"}.text() +
                Line{"12345", "Five digits"}.text());
  index_build();
  EXPECT_EQ(pending_list(), (std::vector<int>{0x10, 0x1234, 0xABCD}));
  ReferenceEntry e{};
  reference_load(0x1234, &e);
  EXPECT_STREQ(e.name, "Five digits");
}

TEST_F(RefDb, TheRestOfAnOverlongLineIsNotTakenForAnEntry) {
  // The piece behind the 1,023 characters of the read buffer begins with
  // four hexadecimal digits, yet is no line of its own.
  const std::string overlong = "; " + std::string(1021, 'x') + Line{"4560", "Hidden"}.text();
  const Line after{"4570", "After"};
  open_refs(overlong + after.text());
  index_build();
  EXPECT_EQ(pending_list(), std::vector<int>{0x457});
  EXPECT_EQ(slot(index_bytes(), 0x457), overlong.size());
  ReferenceEntry e{};
  reference_load(0x457, &e);
  EXPECT_STREQ(e.name, "After");
}

struct FieldCase {
  Line line;
  int16_t grade, level;
  int32_t amount;
  PackedStamp stamp;
  bool fallback;
};

const PackedStamp kMar5 = stamp_make(2001, 3, 5, 9, 7);
const PackedStamp kFallback = stamp_make(1980, 1, 1, 9, 7);

const FieldCase kFieldCases[] = {
    {{"0010", "g", "16"}, 100, 7, 0x64, kMar5, false},
    {{"0020", "g", "31"}, 115, 7, 0x64, kMar5, false},
    {{"0030", "g", "32"}, 0, 7, 0x64, kMar5, false},
    {{"0040", "g", "48"}, 100, 7, 0x64, kMar5, false},
    {{"0050", "g", "63"}, 115, 7, 0x64, kMar5, false},
    {{"0060", "g", "15", "-32768"}, 15, -32768, 0x64, kMar5, false},
    {{"0070", "g", "0", "32767", "5F5E100"}, 0, 32767, 100000000, kMar5, false},
    {{"0080", "a", "1", "1", "5F5E101"}, 1, 1, 0, kMar5, false},
    {{"0090", "a", "1", "1", "FFFFFFFF"}, 1, 1, 0, kMar5, false},
    {{"00A0", "a", "1", "1", "80000000"}, 1, 1, 0, kMar5, false},
    {{"00B0", "d", "1", "1", "0", "12/31/2010", "23:59"}, 1, 1, 0,
     stamp_make(2010, 12, 31, 23, 59), false},
    {{"00C0", "d", "1", "1", "0", "13/1/2000"}, 1, 1, 0, kFallback, true},
    {{"00D0", "d", "1", "1", "0", "1/32/2000"}, 1, 1, 0, kFallback, true},
    {{"00E0", "d", "1", "1", "0", "1/1/1979"}, 1, 1, 0, kFallback, true},
    {{"00F0", "d", "1", "1", "0", "1/1/2011"}, 1, 1, 0, kFallback, true},
    // Month 0 or day 0 would give a stamp that the list reader refuses: they
    // are replaced and counted like the other dates out of bounds.
    {{"0100", "d", "1", "1", "0", "0/0/1999"}, 1, 1, 0, kFallback, true},
    {{"0110", "d", "1", "1", "0", "0/5/1999"}, 1, 1, 0, kFallback, true},
    {{"0120", "d", "1", "1", "0", "5/0/1999"}, 1, 1, 0, kFallback, true},
    {{"0130", "d", "1", "1", "0", "2-29-1980", "0:0"}, 1, 1, 0, stamp_make(1980, 2, 29, 0, 0),
     false},
};

TEST_F(RefDb, FieldsAreReadByTheirRules) {
  std::vector<Line> all;
  for (const FieldCase& c : kFieldCases) all.push_back(c.line);
  open_refs(lines(all));
  index_build();
  uint16_t fallbacks = 0;
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.line.text());
    const EntryNumber n = static_cast<EntryNumber>(std::stoi(c.line.number, nullptr, 16) >> 4);
    ReferenceEntry e{};
    reference_load(n, &e);
    EXPECT_STREQ(e.name, c.line.name.c_str());
    EXPECT_EQ(e.grade, c.grade);
    EXPECT_EQ(e.level, c.level);
    EXPECT_EQ(e.amount, c.amount);
    EXPECT_EQ(e.stamp, c.stamp);
    if (c.fallback) ++fallbacks;
    EXPECT_EQ(stamp_fallbacks, fallbacks);
  }
}

TEST_F(RefDb, DatabaseStampsAreWrittenInAFormThatReadsBack) {
  std::vector<Line> all;
  for (const FieldCase& c : kFieldCases) all.push_back(c.line);
  open_refs(lines(all));
  index_build();
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.line.text());
    ReferenceEntry e{};
    reference_load(static_cast<EntryNumber>(std::stoi(c.line.number, nullptr, 16) >> 4), &e);
    PackedStamp back = 0;
    ReadError error{};
    ASSERT_EQ(stamp_parse(stamp_text(e.stamp), nullptr, &back, &error), read_ok);
    EXPECT_EQ(back, e.stamp);
  }
}

// Commas and blanks separate the words alike, empty fields vanish, and the
// quoted name is cut out wherever it stands (the text on both sides joins).
TEST_F(RefDb, CommasAndBlanksSeparateWordsAndTheNameIsCutOutWhereItStands) {
  struct Case {
    const char* line;
    EntryNumber n;
    int16_t grade, level;
    int32_t amount;
  } const cases[] = {
      {"0120 , 5 ,\t9 ,f4, 1F ,f6,f7,f8, 3/5/2001 ,09:07,\"Name\"\r\n", 0x12, 5, 9, 0x1F},
      {"0130,5,1\"Name\"2,f4,20,f6,f7,f8,3/5/2001,09:07\r\n", 0x13, 5, 12, 0x20},
      {"0140,,5,,9,f4,,20,f6 f7 f8,3/5/2001,,09:07,\"N, \"\"a\"\"\"\r\n", 0x14, 5, 9, 0x20},
      // Only separators behind the name, or words that move up to its place.
      {"0150,5,9,f4,21,f6,f7,f8,3/5/2001,09:07,\"Name\" ,\t ,\r\n", 0x15, 5, 9, 0x21},
      {"0160,\"Name\"5,9,f4,22,f6,f7,f8,3/5/2001,09:07\r\n", 0x16, 5, 9, 0x22},
      {"0170,5,9,f4,23,f6,f7,f8,3/5/2001,\"Name\"09:07 extra\r\n", 0x17, 5, 9, 0x23},
  };
  run_options.admit_all = true;  // the second line has no name separator
  std::string text;
  for (const Case& c : cases) text += c.line;
  open_refs(text);
  index_build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ReferenceEntry e{};
    reference_load(c.n, &e);
    EXPECT_EQ(e.grade, c.grade);
    EXPECT_EQ(e.level, c.level);
    EXPECT_EQ(e.amount, c.amount);
    EXPECT_EQ(e.stamp, stamp_make(2001, 3, 5, 9, 7));
  }
}

// Builds the index in the child and loads entry n there: the database
// load reports what it finds wrong itself.
void expect_load_fatal(const std::string& simple, EntryNumber n, const std::string& message) {
  EXPECT_EXIT(
      {
        con_use_virtual();
        os_set_sleep_hook([](int) {});
        test_std_handles::report_on_both_channels();
        std::ofstream("db.itm", std::ios::binary | std::ios::trunc) << simple;
        std::ofstream("db.grp", std::ios::binary | std::ios::trunc) << "";
        file_open("db.itm", 0, &run_files.simple_ref);
        file_open("db.grp", 0, &run_files.group_ref);
        index_build();
        ReferenceEntry e{};
        reference_load(n, &e);
      },
      testing::ExitedWithCode(1), HasSubstr(message));
}

// The message of a refusal as its report prints it under the heading.
std::string message_of(const ReadError& error) {
  char text[256];
  read_error_text(error, text, sizeof text);
  return text;
}

// Reads one database line (its line end dropped, as the line reader gives
// it) as entry n's line while the load of entry n runs, and expects it to
// be refused with message for entry n.
void expect_line_refused(const std::string& text, EntryNumber n, ReadFault fault,
                         const std::string& message) {
  SCOPED_TRACE(text);
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  reference_number = n;
  ReferenceEntry e{};
  ReadError error{};
  ASSERT_EQ(reference_line_read(line.data(), n, &e, &error), read_refused);
  EXPECT_EQ(error.fault, fault);
  EXPECT_EQ(error.entry, n);
  EXPECT_EQ(message_of(error), message);
}

struct FieldErrorCase {
  Line line;
  ReadFault fault;
};

const char kGradeMessage[] = "the grade (word 2) is not a number from 0 to 63";
const char kLevelMessage[] = "the level (word 3) is not a 16-bit number";
const char kDateMessage[] = "the date (word 9) is not month/day/year";
const char kTimeMessage[] = "the time (word 10) is not hours:minutes within 23:59";
const char kAmountMessage[] = "the amount (word 5) is not a hexadecimal number";
const char kNoNameMessage[] = "the line has no name in double quotes";

const char* message_for(ReadFault fault) {
  switch (fault) {
    case reference_grade: return kGradeMessage;
    case reference_level: return kLevelMessage;
    case reference_date: return kDateMessage;
    case reference_time: return kTimeMessage;
    case reference_amount: return kAmountMessage;
    default: return kNoNameMessage;
  }
}

const FieldErrorCase kFieldErrors[] = {
    {{"0120", "N", "64"}, reference_grade},
    {{"0120", "N", "-1"}, reference_grade},
    {{"0120", "N", "x"}, reference_grade},
    {{"0120", "N", "99999"}, reference_grade},
    {{"0120", "N", "1", "x"}, reference_level},
    {{"0120", "N", "1", "32768"}, reference_level},
    {{"0120", "N", "1", "1", "0", "1/1"}, reference_date},
    {{"0120", "N", "1", "1", "0", "x"}, reference_date},
    {{"0120", "N", "1", "1", "0", "1/1/99999"}, reference_date},
    {{"0120", "N", "1", "1", "0", "1/1/2000", "24:00"}, reference_time},
    {{"0120", "N", "1", "1", "0", "1/1/2000", "12:60"}, reference_time},
    {{"0120", "N", "1", "1", "0", "1/1/2000", "12"}, reference_time},
    {{"0120", "N", "1", "1", "0", "1/1/2000", "x"}, reference_time},
    {{"0120", "N", "1", "1", "x"}, reference_amount},
    {{"0120", "N", "1", "1", "100000000"}, reference_amount},
};

TEST_F(RefDb, EveryBadFieldIsRefusedWithItsMessage) {
  for (const FieldErrorCase& c : kFieldErrors) {
    expect_line_refused(c.line.text(), 0x12, c.fault, message_for(c.fault));
  }
  // Missing words: the line ends after word 2.
  expect_line_refused("0120,5,\"Short\"", 0x12, reference_level, kLevelMessage);
  expect_line_refused("0120,\"No grade\"", 0x12, reference_grade, kGradeMessage);
  // A word's numbers end with the word: the next word's digits are not the
  // date's or the time's, whether a comma or a blank ends it.
  expect_line_refused("0120,1,1,f4,0,f6,f7,f8,1/1/,2000,09:07,\"N\"", 0x12, reference_date,
                      message_for(reference_date));
  expect_line_refused("0120,1,1,f4,0,f6,f7,f8,1/1/ 2000,09:07,\"N\"", 0x12, reference_date,
                      message_for(reference_date));
  expect_line_refused("0120 1 1 f4 0 f6 f7 f8 1/ 1/2000 09:07 \"N\"", 0x12, reference_date,
                      message_for(reference_date));
  expect_line_refused("0120,1,1,f4,0,f6,f7,f8,1/1/2000,09: 07,\"N\"", 0x12, reference_time,
                      message_for(reference_time));
  expect_line_refused("0120,1,1,f4,0,f6,f7,f8,1/1/2000,09,07,\"N\"", 0x12, reference_time,
                      message_for(reference_time));
}

// The load reports a refused line under the heading of the family and the
// entry, and ends the run.
TEST_F(RefDb, TheLoadEndsTheRunWithTheHeadingAndTheMessage) {
  expect_load_fatal(kFieldErrors[0].line.text(), 0x12,
                    test_channel::lines(
                        std::string("listsync: error in the items reference file at entry 0012\n") +
                        kGradeMessage + "\n"));
}

TEST_F(RefDb, ALineWithoutAQuotedNameIsRefused) {
  expect_line_refused("0120,1,1,f4,0,f6,f7,f8,1/1/2000,12:00,no name", 0x12, reference_no_name,
                      kNoNameMessage);
  expect_line_refused("0120,1,1,f4,0,f6,f7,f8,1/1/2000,12:00,\"half", 0x12, reference_no_name,
                      kNoNameMessage);
}

// Only the load finds an entry without a slot; a line at the slot that does
// not begin with the entry's number (the reference file changed behind the
// index's back) is refused by the line reader.
TEST_F(RefDb, EachIndexMismatchHasItsCode) {
  const std::string text = Line{"4560", "Entry"}.text();
  expect_load_fatal(text, 0x457, "listsync: index error 1 at entry 0457 (1111)");
  std::string no_number = text;
  no_number.replace(0, 4, "G560");
  expect_line_refused(no_number, 0x456, index_mismatch,
                      "index error 2 at entry 0456 (1110): the index file does not match the "
                      "reference file");
  std::string other = text;
  other.replace(0, 4, "4570");
  expect_line_refused(other, 0x456, index_mismatch,
                      "index error 3 at entry 0456 (1110): the index file does not match the "
                      "reference file");
}

// A comment block that ends at the last offset a slot can hold.
std::string comments_up_to_last_slot() {
  const std::string row = "; " + std::string(996, 'x') + "\r\n";  // 1,000 bytes
  std::string t;
  t.reserve(kMaxLineOffset + 2000);
  while (t.size() + row.size() <= kMaxLineOffset) t += row;
  const size_t rest = kMaxLineOffset - t.size();
  t += "; " + std::string(rest - 4, 'y') + "\r\n";
  return t;
}

TEST_F(RefDb, AReferenceFileOf16MiBOrMoreStopsTheRunRatherThanMisplaceALine) {
  const std::string head = comments_up_to_last_slot();
  ASSERT_EQ(head.size(), kMaxLineOffset);
  // The first entry starts at the last offset a slot holds; the second
  // beyond it, and is admitted only with admit_all.
  const std::string text = head + Line{"0010", "Last"}.text() + Line{"0020", "Far ~DEL"}.text();
  open_refs(text);
  index_build();
  EXPECT_EQ(pending_list(), std::vector<int>{1});
  ReferenceEntry e{};
  reference_load(1, &e);
  EXPECT_STREQ(e.name, "Last");
  close_all();

  run_options.admit_all = true;
  EXPECT_EXIT(
      {
        con_use_virtual();
        ASSERT_EQ(file_open("db.itm", 0, &run_files.simple_ref), 0);
        index_build();
      },
      testing::ExitedWithCode(1),
      HasSubstr(test_channel::lines("at entry 0002\nthe reference file is too large: this "
                                    "entry's line starts beyond the 16 MiB that the entry index "
                                    "can address\n")));
}

}  // namespace
