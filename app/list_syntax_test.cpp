// Tests of the list-file syntax: section headers, entry-line readers and
// writers, and the shared line rules.
#include "app/list_syntax.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/pass.h"
#include "app/run_files.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "system/file.h"
#include "test/chars.h"

namespace {

using testing::HasSubstr;

constexpr uint16_t kLine = 77;  // list_line_number of the lines under test

// The message of a refusal as its report prints it under the heading.
std::string message_of(const ReadError& error) {
  char text[256];
  read_error_text(error, text, sizeof text);
  return text;
}

// Runs read (a reader given the error record) on a line of list line kLine
// and expects it to refuse the line with message.
void expect_refused(const std::function<ReadStatus(ReadError*)>& read,
                    const std::string& message) {
  // Set before the call because no reader is given a line number as an argument: a refusal copies
  // whatever list_line_number holds at that moment.
  list_line_number = kLine;
  ReadError error{};
  // A failed ASSERT leaves only this helper, not the test that called it, so a table loop goes on
  // with its next row. It also keeps the message from being compared when the reader refused
  // nothing and the error record is still all zeros.
  ASSERT_EQ(read(&error), read_refused);
  EXPECT_EQ(message_of(error), message);
  // Checked apart from the message because some messages carry no line number, such as the one in
  // kRangeError. For those, this is the only sign that the refusal recorded its line.
  EXPECT_EQ(error.line, kLine);
}

// The readers and the group writer where a test expects no refusal: one
// fails the test with its message.
ReadStatus read_simple(char* line, SimpleEntry* e, char* name) {
  // Gives the status back instead of asserting read_ok, so that a test may also expect
  // read_number_zero; only read_refused counts as a failure here. The failure doesn't stop the
  // test, so callers assert on the result before they look at the record.
  ReadError error{};
  const ReadStatus status = simple_line_read(line, e, name, &error);
  if (status == read_refused) ADD_FAILURE() << "refused: " << message_of(error);
  return status;
}

// The reader cuts the name with a NUL at its closing quote inside the line, so a line can be read
// once only. A test that needs a second reading has to copy the text again.
ReadStatus read_group(char* line, GroupEntry* g, GroupMember* members, char* name) {
  ReadError error{};
  const ReadStatus status = group_line_read(line, g, members, name, &error);
  if (status == read_refused) ADD_FAILURE() << "refused: " << message_of(error);
  return status;
}

// Leaves out the optional length, so the tests measure the text itself. After a refusal out holds
// no usable line; the expectation doesn't stop the test, and comparisons that follow may then fail
// as well.
void write_group(char* out, const GroupEntry* g, const char* name, const GroupMember* members) {
  ReadError error{};
  const ReadStatus status = group_line_write(out, g, name, members, &error);
  EXPECT_EQ(status, read_ok) << "refused: " << message_of(error);
}

// For lines that must not be refused. The line has to be a writable buffer, since a bracketed line
// is trimmed in place. The odd starting value comes back to the caller, and fails its comparison,
// if section_classify returned without storing a kind.
SectionKind classify(char* line) {
  ReadError error{};
  SectionKind kind = static_cast<SectionKind>(9);  // a value no line gives
  EXPECT_EQ(section_classify(line, &kind, &error), read_ok) << message_of(error);
  return kind;
}

// Shared by the simple and the group tables: entry numbers and member numbers written as ranges
// give the same text. The comparison is exact, so the message ends here without naming a line.
const char kRangeError[] = "number ranges not allowed";

// The notations and last_section_kind are globals that outlive a test. The fixture puts them back,
// and many tests rely on the result: a line read without setting a notation first is taken as
// hexadecimal in both families.
class ListSyntax : public testing::Test {
 protected:
  void SetUp() override {
    std_handles_init();
    month_names_fill();
    notations_reset();
    last_section_kind = section_none;
  }
  // Puts the notations back for tests that don't use this fixture. group_pass is not among the
  // things restored here, so a test that changes it has to set it back itself.
  void TearDown() override { notations_reset(); }
};

// ---- section headers -------------------------------------------------------------

struct SectionCase {
  const char* line;
  // Both families are set before and checked after, even in rows whose header concerns just one of
  // them. A header that changed the wrong family's notation would otherwise go unnoticed.
  NumberNotation simple_before, group_before;
  SectionKind kind;
  NumberNotation simple_after, group_after;
};

constexpr NumberNotation H = notation_hex, D = notation_decimal, S = notation_scaled;

// The kinds keep their numbers, 0 for no header and 1 to 7.
static_assert(section_none == 0 && section_description == 1 && section_introduction == 2 &&
              section_comments == 3 && section_range == 4 && section_items == 5 &&
              section_other == 6 && section_groups == 7);

// Several rows pin the order of the tests in bracketed_kind. "[Items Groups decimal]" meets "Item"
// before "Group", so just the first family changes. In "[Pool 1A00-16 Items decimal Range]" the
// word "Range]" is found before either, so "decimal" has no effect; the check then reads 1A00 from
// the sixth character on and the count 16 behind the dash.
const SectionCase kSectionCases[] = {
    {"[Description]", H, H, section_description, H, H},
    {"[Introduction]", H, H, section_introduction, H, H},
    {"[Comments]", H, H, section_comments, H, H},
    {";;[Comments]", H, H, section_comments, H, H},         // disabled headers still count
    {"[Comments]  \t ", H, H, section_comments, H, H},      // trailing blanks
    {";;[Introduction] \t", H, H, section_introduction, H, H},
    {"[Comments] x", H, H, section_none, H, H},         // does not end with "]"
    {"[comments]", H, H, section_none, H, H},           // case-sensitive
    {" [Comments]", H, H, section_none, H, H},
    {"[Items]", H, H, section_items, H, H},
    {"[Items decimal]", H, H, section_items, D, H},
    {"[Items scaled]", H, H, section_items, S, H},
    {"[Items scaled decimal]", H, H, section_items, S, H},  // the scaled word wins
    {"[Items]", D, H, section_items, D, H},                 // neither word: unchanged
    {";;[Items decimal]", H, H, section_items, D, H},
    {"[Other things]", H, H, section_other, H, H},
    {"[Other decimal]", H, H, section_other, H, H},
    {"[Groups]", H, H, section_groups, H, H},
    {"[Groups decimal]", H, H, section_groups, H, D},
    // Group numbers have no scaled form: the scaled word selects decimal.
    {"[Groups scaled]", H, H, section_groups, H, D},
    {"[Items Groups decimal]", H, H, section_items, D, H},  // the first-family word first
    {"[Pool 1A00-16 Items decimal Range]", H, H, section_range, H, H},  // a range, no notation
    {"[Pool 16 Range]", H, H, section_range, H, H},
    {"[Pool 0-1 Range]", H, H, section_range, H, H},
    {"[Pool 1-64 Range]", H, H, section_range, H, H},
    {";;[Pool 7-64 Range]  ", H, H, section_range, H, H},
    {"==Comments== and more", H, H, section_comments, H, H},
    {"====Items===== decimal", H, H, section_items, H, H},   // plain headers set no notation
    {"====Groups==== scale", H, H, section_groups, H, H},
    {";;====Groups====", H, H, section_groups, H, H},
    {"==Comments=", H, H, section_none, H, H},
    {"[Notes]", H, H, section_none, H, H},
    {"free text with [Items]", H, H, section_none, H, H},
    {"[", H, H, section_none, H, H},
    {"", H, H, section_none, H, H},
};

// Each row runs on its own globals. Classifying only ever sets a notation and never takes one
// back, so without the two assignments in the loop a "decimal" row would change what the rows
// behind it start from.
TEST_F(ListSyntax, SectionClassifyGivesKindsAndNotations) {
  for (const SectionCase& c : kSectionCases) {
    SCOPED_TRACE(c.line);
    simple_notation = c.simple_before;
    group_notation = c.group_before;
    last_section_kind = static_cast<SectionKind>(9);  // a value no line gives
    // A copy, because the trailing blanks of a bracketed line are cut off in place, which must not
    // happen to the string literals of the table.
    char line[kListLineSize];
    text_copy(line, c.line);
    EXPECT_EQ(classify(line), c.kind);
    EXPECT_EQ(simple_notation, c.simple_after);
    EXPECT_EQ(group_notation, c.group_after);
    // A line that is no header leaves the record as it was, so the 9 put in before has to be still
    // there. That is how last_section_kind can name the last header even after many entry lines.
    EXPECT_EQ(last_section_kind, c.kind == section_none ? 9 : c.kind);
  }
}

struct RangeErrorCase {
  const char* line;
  const char* message;
};

// Which message comes depends on the dash. "[Pool Range]" has none, so no start is looked for and
// the missing number is a bad count. "[Pool 1A00- Range]" has a readable start but no digits
// behind the dash, again a bad count. In "[Pool 10000-5 Range]" hexadecimal 10000 needs 17 bits,
// so the start fails before the count 5 is looked at.
const RangeErrorCase kRangeErrors[] = {
    {"[Pool 1-0 Range]", "Range count (line 77)"},
    {"[Pool 1-65 Range]", "Range count (line 77)"},
    {"[Pool 0 Range]", "Range count (line 77)"},
    {"[Pool 65 Range]", "Range count (line 77)"},
    {"[Pool 1A00- Range]", "Range count (line 77)"},
    {";;[Pool Range]", "Range count (line 77)"},
    {"[Pool G-5 Range]", "Bad start of a range (line 77)"},
    {"[Pool 10000-5 Range]", "Bad start of a range (line 77)"},
};

// The rows stand just outside the limits: counts 0 and 65 around the allowed 1 to 64, and a start
// one above FFFF. The accepted neighbours, 1 and 64, are in the section table above.
TEST_F(ListSyntax, RangeHeaderWithBadStartOrCountIsRefused) {
  for (const RangeErrorCase& c : kRangeErrors) {
    SCOPED_TRACE(c.line);
    last_section_kind = section_none;
    expect_refused(
        [&](ReadError* error) {
          char line[kListLineSize];
          text_copy(line, c.line);
          SectionKind kind = section_none;
          return section_classify(line, &kind, error);
        },
        c.message);
    // Holds because classify checks the range numbers before it records the kind. Were the two
    // steps swapped, a refused header would still pass for the last section.
    EXPECT_EQ(last_section_kind, section_none);  // a refused header sets no kind
  }
}

// A list file in a folder of its own, opened as run_files.list and read
// behind its version line, as the start-up leaves it.
class SectionScan : public ListSyntax {
 protected:
  // Writes the list file, which open_list then opens (a file is opened
  // without sharing: it is written while the run's handle is closed).
  void write_list(const std::string& text) {
    // One folder per build and test: ctest runs tests side by side.
    dir_ = std::filesystem::temp_directory_path() /
           ("listsync_syntax_" + std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY))) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // Doesn't mind a folder that exists already, which matters because several tests write their
    // list more than once.
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "list.lst").string();
    // Binary mode keeps the line ends as the test wrote them, so LF, CR LF and a lone CR reach the
    // reader unchanged. The stream is a temporary that closes at the end of the statement, so the
    // file is complete and free before anything opens it.
    std::ofstream(path_, std::ios::binary) << text;
  }
  // A failed ASSERT in here ends this helper but not the test, which then goes on to scan with
  // whatever handle there is.
  void open_list() {
    ASSERT_EQ(file_open(path_.c_str(), 0, &run_files.list), 0);
    char version[kListLineSize];
    ASSERT_GE(file_read_line(run_files.list, version, kListLineSize), 0);
  }
  // The handle is closed before the folder is removed, since Windows doesn't delete a file that is
  // open without sharing. Setting kNoHandle keeps the next test from closing it again. The base
  // class's TearDown must be called by hand, or the notations would stay as the scan set them.
  void TearDown() override {
    if (run_files.list != kNoHandle) file_close(run_files.list);
    run_files.list = kNoHandle;
    std::filesystem::remove_all(dir_);
    ListSyntax::TearDown();
  }
  std::filesystem::path dir_;
  std::string path_;
};

// "[Items decimal]" sets the first family and "[Groups scaled]" the second, which turns the scaled
// word into decimal. "[Other]" and the range header behind them change neither. The plain line at
// the end is no header, so the range stays the last kind recorded.
TEST_F(SectionScan, SetsBothNotationsFromTheWholeFile) {
  write_list(
      "; entry list 4.20\r\n[Items decimal]\r\n1 \"a\"\r\n;;end of head\r\n[Groups scaled]\r\n"
      "[Other]\r\n[Pool 1-4 Range]\r\ntext\r\n");
  open_list();
  ReadError error{};
  ASSERT_EQ(section_scan(&error), read_ok) << message_of(error);
  EXPECT_EQ(simple_notation, notation_decimal);
  EXPECT_EQ(group_notation, notation_decimal);
  EXPECT_EQ(last_section_kind, section_range);
}

TEST_F(SectionScan, ABadRangeHeaderNamesItsLine) {
  write_list("; entry list 4.20\r\n[Items]\r\ntext\r\n[Pool 1-99 Range]\r\n[Groups]\r\n");
  open_list();
  ReadError error{};
  ASSERT_EQ(section_scan(&error), read_refused);
  EXPECT_EQ(message_of(error), "Range count (line 4)");
  EXPECT_EQ(last_section_kind, section_items);  // the scan stops at the refused line
}

// The rest of a line longer than the line buffer is no line of its own: a
// header there changes nothing, and the line is counted once.
TEST_F(SectionScan, TheRestOfALongLineIsNotAHeader) {
  write_list("; entry list 4.20\r\n; " + std::string(kListLineSize - 3, 'x') +
             "[Items decimal]\r\ntext\r\n[Pool 1-99 Range]\r\n");
  open_list();
  ReadError error{};
  ASSERT_EQ(section_scan(&error), read_refused);
  EXPECT_EQ(message_of(error), "Range count (line 4)");
  // The file has to be closed before it is written again. Clearing the handle keeps TearDown from
  // closing it twice should the second opening fail.
  file_close(run_files.list);
  run_files.list = kNoHandle;
  write_list("; entry list 4.20\r\n; " + std::string(kListLineSize - 3, 'x') +
             "[Items decimal]\r\n");
  open_list();
  ASSERT_EQ(section_scan(&error), read_ok) << message_of(error);
  // The second list has no bad header, so the scan runs to the end of the file. The notation still
  // being hexadecimal shows that the hidden "[Items decimal]" was never classified.
  EXPECT_EQ(simple_notation, notation_hex);
}

// The start-up's one read of the list: the text check, the version line and
// the sections, each result kept for the stage that reports it.
TEST_F(SectionScan, ListScanChecksTheVersionAndTheSectionsInOneRead) {
  // The two results are independent: a wrong version doesn't keep the sections from being
  // classified, so its "[Groups decimal]" still sets the notation. A bad range does end the
  // classifying, so the "[Items decimal]" behind it leaves hexadecimal in force. An empty file
  // gives no first line at all, and both results stay read_ok.
  const struct {
    const char* name;
    std::string list;
    ReadStatus version, sections;
    const char* sections_message;
    uint32_t line;  // list_line_number behind the scan
    NumberNotation simple, group;
  } cases[] = {
      {"all well", "; entry list 4.20\r\n[Items decimal]\r\n1 \"a\"\r\n[Groups]\r\nx",
       read_ok, read_ok, "", 5, D, H},
      {"a wrong version", "; entry list 3.10\r\n[Groups decimal]\r\n", read_refused, read_ok, "",
       2, H, D},
      {"a bad range header", "; entry list 4.20\n[Items]\ntext\n[Pool 1-99 Range]\n[Items decimal]\n",
       read_ok, read_refused, "Range count (line 4)", 4, H, H},
      {"both", "list 2.00\n[Pool 1-0 Range]\n", read_refused, read_refused,
       "Range count (line 2)", 2, H, H},
      // The rest of a long version line is no line of its own.
      {"a long version line",
       "; list 4.20 " + std::string(kVersionLineSize - 1 - 12, 'v') + "[Pool 1-99 Range]\n[Items scaled]\n",
       read_ok, read_ok, "", 2, S, H},
      {"an empty file", "", read_ok, read_ok, "", 0, H, H},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(c.list);
    // Opened directly and not through open_list, because list_scan reads the version line itself
    // and has to find it unread.
    ASSERT_EQ(file_open(path_.c_str(), 0, &run_files.list), 0);
    // A row's headers would otherwise still be in force for the next row. The line count is
    // cleared for the same reason: an empty file never reaches the counting, and its row expects
    // 0.
    notations_reset();
    list_line_number = 0;
    ListScan scan{};
    list_scan(&scan);
    EXPECT_EQ(scan.version, c.version);
    // The error records are filled only by a refusal, so they are looked at only where one is
    // expected.
    if (c.version != read_ok) {
      EXPECT_EQ(scan.version_error.fault, list_version);
    }
    EXPECT_EQ(scan.sections, c.sections);
    if (c.sections != read_ok) {
      EXPECT_EQ(message_of(scan.sections_error), c.sections_message);
    }
    EXPECT_EQ(list_line_number, c.line);
    EXPECT_EQ(simple_notation, c.simple);
    EXPECT_EQ(group_notation, c.group);
    // The scan reads to the end of the file and then seeks back, because the stage that follows
    // reads the list again from its first line.
    EXPECT_EQ(file_tell(run_files.list), 0) << "the list handle is left at the start";
    file_close(run_files.list);
    run_files.list = kNoHandle;
  }
}

// The list's text is checked as the scan reads it, to its end even behind a
// refused header: a NUL or a lone CR ends the run with its message, as the
// check of the reference files does, and nothing is written.
TEST_F(SectionScan, ListScanRefusesTheListsTextWithItsMessage) {
  // In this style the child process runs the test again from its beginning up to the death
  // statement. It therefore writes the list files a second time, to the same path, since that path
  // depends only on the build and the test's name. The parent never opens the list, so its handle
  // can't stand in the way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using namespace std::string_literals;
  const std::string far = std::string(70000, 'a');
  const struct {
    const char* name;
    // A std::string with its own length, as the NUL inside the first list would end a plain
    // character pointer. That is also why the last piece of that list is written with the s
    // suffix.
    std::string list;
    std::string message;  // behind the path
  } cases[] = {
      {"a NUL far behind a bad header", "; entry list 4.20\n[Pool 1-99 Range]\n; " + far + "\n\0\n"s,
       " holds a NUL byte in line 4; only text files can be read"},
      {"a lone CR in the version line", "; entry\rlist 4.20\n",
       " ends line 1 with a carriage return alone; its lines must end with LF or CR LF"},
      {"a CR ending a block and an x behind it", "; " + std::string(65534, 'b') + "\rx\n",
       " ends line 1 with a carriage return alone; its lines must end with LF or CR LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(c.list);
    // The expected message contains the path, so the file is opened by exactly the text that is
    // searched for.
    const std::string full = std::filesystem::absolute(path_).string();
    // The block runs in the child. Should list_scan return, the child leaves with code 0 and the
    // wanted exit code 1 is missed, so a list that wrongly passes the check fails the test. _Exit
    // leaves at once, without running destructors or exit handlers.
    EXPECT_EXIT(
        {
          file_open(full.c_str(), 0, &run_files.list);
          ListScan scan{};
          list_scan(&scan);
          std::_Exit(0);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("listsync: the list file " + full + c.message));
  }
}

// ---- simple lines -------------------------------------------------------------------

struct SimpleReadCase {
  NumberNotation notation;
  const char* line;
  SimpleEntry entry;
  const char* name;
};

// The stamp 5-Mar-2001 09:07, as most lines below write it. It has to stand ahead of the tables
// that copy it, because the objects of one source file are initialised in the order in which they
// are written.
const PackedStamp kStamp = stamp_make(2001, 3, 5, 9, 7);

// The same entry 291 appears in each notation: 123 in hexadecimal, 4656 / 16 when scaled, and
// plain 291 in decimal. Decimal numbers are taken modulo 800,000, so 800123 gives 123. Grade 300
// is stored in eight bits as 300 - 256 = 44, while level 255 is the highest that is accepted.
const SimpleReadCase kSimpleReads[] = {
    {H, "123 \"Name\"  12  34 LNT, AZ16,  5-Mar-2001 09:07       1000 ; (291)",
     {0x123, 12, 34, 21, (1u << 25) | 1u | (1u << 26) | (1u << 31), kStamp, 1000}, "Name"},
    // Grade has no range check: its low 8 bits are kept.
    {H, "  fff \"X\" 255 300 ,, 5-Mar-2001 09:07 0", {0xFFF, 255, 44, 0, 0, kStamp, 0}, "X"},
    {S, "4656 \"Scaled\" 1 2 P,b, 5-Mar-2001 09:07 7", {291, 1, 2, 2, 2, kStamp, 7}, "Scaled"},
    {D, "800123 \"Dec\" 1 2 ,,5-Mar-2001 09:07 2147483647",
     {123, 1, 2, 0, 0, kStamp, 2147483647}, "Dec"},
    {D, "291 \"Dec\" 1 2 ,,5-Mar-2001 09:07 1", {291, 1, 2, 0, 0, kStamp, 1}, "Dec"},
    // The name runs to the last double quote of the line.
    {H, "5 \"He said \"hi\" twice\" 1 2 A, , 5-Mar-2001 09:07 3",
     {5, 1, 2, 48, 0, kStamp, 3}, "He said \"hi\" twice"},
    {H, "6 \"\" 0 0 ,,  5-Mar-2001 09:07 0", {6, 0, 0, 0, 0, kStamp, 0}, ""},
};

TEST_F(ListSyntax, SimpleLineReadFillsTheRecordAndTheName) {
  for (const SimpleReadCase& c : kSimpleReads) {
    SCOPED_TRACE(c.line);
    simple_notation = c.notation;
    char line[kListLineSize];
    text_copy(line, c.line);
    SimpleEntry e{};
    // Filled beforehand so that the row with an empty name proves something: the reader has to
    // write the empty string over "old".
    char name[kNameBufferSize] = "old";
    ASSERT_EQ(read_simple(line, &e, name), read_ok);
    EXPECT_EQ(e.number, c.entry.number);
    EXPECT_EQ(e.level, c.entry.level);
    EXPECT_EQ(e.grade, c.entry.grade);
    EXPECT_EQ(e.attributes, c.entry.attributes);
    EXPECT_EQ(e.letters, c.entry.letters);
    EXPECT_EQ(e.stamp, c.entry.stamp);
    EXPECT_EQ(e.amount, c.entry.amount);
    EXPECT_STREQ(name, c.name);
  }
}

// Number 0 is answered before the reader looks for a quote. So neither the unreadable rest of the
// first line nor the missing name of the second is refused, and the name buffer keeps its old
// text.
TEST_F(ListSyntax, LineNumberZeroIsNoEntry) {
  char line[kListLineSize] = "0 \"never read\" x";
  SimpleEntry e{};
  char name[kNameBufferSize] = "untouched";
  EXPECT_EQ(read_simple(line, &e, name), read_number_zero);
  EXPECT_STREQ(name, "untouched");
  char group[kListLineSize] = "0000 no name at all";
  GroupEntry g{};
  GroupMember members[kMemberSlots] = {};
  EXPECT_EQ(read_group(group, &g, members, name), read_number_zero);
}

TEST_F(ListSyntax, ANameLongerThanTheNameBufferIsCutToFit) {
  const std::string long_name(600, 'n');
  std::string text = "12 \"" + long_name + "\" 1 2 ,, 5-Mar-2001 09:07 3";
  char line[kListLineSize];
  text_copy(line, text.c_str());
  SimpleEntry e{};
  // Eight bytes longer than the reader is told of, and filled with x, so that a write past the
  // name buffer can be seen.
  char name[kNameBufferSize + 8];
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(read_simple(line, &e, name), read_ok);
  EXPECT_EQ(std::string(name), long_name.substr(0, kNameBufferSize - 1));
  EXPECT_EQ(name[kNameBufferSize], 'x');  // nothing written behind the buffer
  // The amount is still found because reading goes on behind the closing quote in the line,
  // wherever the copied name was cut.
  EXPECT_EQ(e.amount, 3);
}

// A UTF-8 name longer than the buffer is cut between characters.
TEST_F(ListSyntax, ALongUtf8NameIsCutBetweenCharacters) {
  test_chars::Locale locale;
  std::string long_name;
  for (int i = 0; i < 120; ++i) long_name += "\xC3\xA4";  // 240 bytes
  std::string text = "12 \"" + long_name + "\" 1 2 ,, 5-Mar-2001 09:07 3";
  char line[kListLineSize];
  text_copy(line, text.c_str());
  SimpleEntry e{};
  char name[kNameBufferSize];
  ASSERT_EQ(read_simple(line, &e, name), read_ok);
  // The limit of 199 bytes falls inside the hundredth two-byte character. The cut goes back to the
  // end of the ninety-ninth, which is 99 * 2 = 198 bytes.
  EXPECT_EQ(std::string(name), long_name.substr(0, 198));
}

struct LineErrorCase {
  NumberNotation notation;
  const char* line;
  const char* message;
};

// Numbers fail in different ways. Hexadecimal 10000 and decimal 65536 don't fit 16 bits, though
// 65536 is a multiple of 16; 4657 fits but leaves 1 when divided by 16; 9999999999 is beyond 32
// bits. The range test comes first, so "-1", with no digits before the dash, is a range and not a
// bad number. Grade 70000 is refused where 300 is not, since only the 16-bit reading limits it.
const LineErrorCase kSimpleErrors[] = {
    {H, "12-14 \"Range\" 1 2 ,, 5-Mar-2001 09:07 3", kRangeError},
    {H, "-1 \"Range\"", kRangeError},
    {H, "xyz \"N\" 1 2 ,, 5-Mar-2001 09:07 3", "Item number unreadable (line 77)"},
    {H, "10000 \"N\" 1 2 ,, 5-Mar-2001 09:07 3", "Item number unreadable (line 77)"},
    {S, "4657 \"N\" 1 2 ,, 5-Mar-2001 09:07 3", "Item number unreadable (line 77)"},
    {S, "65536 \"N\" 1 2 ,, 5-Mar-2001 09:07 3", "Item number unreadable (line 77)"},
    {D, "9999999999 \"N\" 1 2 ,, 5-Mar-2001 09:07 3", "Item number unreadable (line 77)"},
    {H, "12 Name 1 2 ,, 5-Mar-2001 09:07 3", "No double quote behind number, line 77"},
    {H, "12 \"Name 1 2 ,, 5-Mar-2001 09:07 3", "Name has no closing double quote in line 77"},
    {H, "12 \"N\" 256 2 ,, 5-Mar-2001 09:07 3", "Level unusable (line 77)"},
    {H, "12 \"N\"", "Level unusable (line 77)"},
    {H, "12 \"N\" 1 x ,, 5-Mar-2001 09:07 3", "Grade error (line 77)"},
    {H, "12 \"N\" 1 70000 ,, 5-Mar-2001 09:07 3", "Grade error (line 77)"},
    {H, "12 \"N\" 1 2 ,, 32-Mar-2001 09:07 3", "Date and time stamp not valid in line 77"},
    {H, "12 \"N\" 1 2 L", "Date and time stamp not valid in line 77"},
    {H, "12 \"N\" 1 2 ,, 5-Mar-2001 09:07 -5", "Amount void (line 77)"},
    {H, "12 \"N\" 1 2 ,, 5-Mar-2001 09:07", "Amount void (line 77)"},
};

TEST_F(ListSyntax, SimpleLineErrorsAreRefusedWithTheirMessage) {
  for (const LineErrorCase& c : kSimpleErrors) {
    SCOPED_TRACE(c.line);
    expect_refused(
        [&](ReadError* error) {
          // Set inside the function, as expect_refused runs it once for each row. The line, the
          // record and the name are new for every row too, because a refused reading leaves them
          // partly changed.
          simple_notation = c.notation;
          char line[kListLineSize];
          text_copy(line, c.line);
          SimpleEntry e{};
          char name[kNameBufferSize];
          return simple_line_read(line, &e, name, error);
        },
        c.message);
  }
}

// The closing piece repeats the number in the other base and never scaled: 123 in front closes
// with 291, and 4656, which is 291 * 16, closes with hexadecimal 123. Empty attributes still fill
// their three places, so the columns behind them keep their positions.
TEST_F(ListSyntax, SimpleLineWriteHasTheListLayout) {
  const SimpleEntry e{0x123, 12, 34, 21, (1u << 25) | 1u | (1u << 26) | (1u << 31), kStamp, 1000};
  char out[kListLineSize];
  simple_line_write(out, &e, "Name");
  EXPECT_STREQ(out, "123 \"Name\"  12  34 LNT, AZ16,  5-Mar-2001 09:07       1000 ; (291)");
  simple_notation = notation_scaled;
  const SimpleEntry empty{291, 0, 0, 0, 0, stamp_make(1980, 1, 1, 0, 0), 0};
  simple_line_write(out, &empty, "");
  EXPECT_STREQ(out, "4656 \"\"   0   0    , ,  1-Jan-1980 00:00          0 ; (123)");
}

// The number in front in the family's notation (0x1000 to 0x1FFF always in
// hexadecimal), and the closing piece in the other base, never scaled.
TEST_F(ListSyntax, SimpleLineShowsItsNumberInEachNotation) {
  // Scaled numbers are written as 16 times the value, 0xFFF as 65520 and 0xFFFF as 1048560. The
  // second needs more than 16 bits, so the scaled reader would refuse it; these rows are about
  // writing only and are never read back.
  const struct {
    NumberNotation notation;
    uint16_t number;
    const char* front;
    const char* closing;
  } cases[] = {
      {H, 0x123, "123 ", " ; (291)"},      {H, 0xFFFF, "FFFF ", " ; (65535)"},
      {D, 291, "291 ", " ; (123)"},        {D, 0x1000, "1000 ", " ; (4096)"},
      {D, 0x1FFF, "1FFF ", " ; (8191)"},   {D, 0x2000, "8192 ", " ; (2000)"},
      {S, 291, "4656 ", " ; (123)"},       {S, 0x1ABC, "1ABC ", " ; (6844)"},
      {S, 0xFFF, "65520 ", " ; (FFF)"},    {S, 0xFFFF, "1048560 ", " ; (FFFF)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "notation " << c.notation << " number " << c.number);
    simple_notation = c.notation;
    const SimpleEntry e{c.number, 1, 2, 0, 0, kStamp, 3};
    char out[kListLineSize];
    simple_line_write(out, &e, "N");
    EXPECT_EQ(std::string(out), std::string(c.front) +
                                    "\"N\"   1   2    , ,  5-Mar-2001 09:07          3" + c.closing);
  }
}

TEST_F(ListSyntax, WrittenSimpleLinesReadBackToTheSameRecord) {
  // The numbers stop at 4095 so that all three notations can read them back: 4095 * 16 = 65520 is
  // the largest multiple of 16 within 16 bits. Level and grade use their full eight bits, and the
  // letters all 32.
  const SimpleEntry entries[] = {
      {0x123, 12, 34, 21, 0xFFFFFFFFu, kStamp, 1000},
      {1, 255, 255, 0x36, 0, stamp_make(2043, 12, 31, 23, 59), 100000000},
      {4095, 0, 0, 42, 1u << 26, stamp_make(1980, 1, 1, 0, 0), 0},
  };
  // A name with quotes of its own survives because the reader takes everything up to the last
  // double quote of the line, and no later field of an entry line contains one.
  const char* names[] = {"Name", "A \"quoted\" name, with <signs>", ""};
  for (NumberNotation notation : {H, D, S}) {
    simple_notation = notation;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "notation " << notation << " entry " << i);
      char out[kListLineSize];
      simple_line_write(out, &entries[i], names[i]);
      SimpleEntry back{};
      char name[kNameBufferSize];
      ASSERT_EQ(read_simple(out, &back, name), read_ok);
      EXPECT_EQ(back.number, entries[i].number);
      EXPECT_EQ(back.level, entries[i].level);
      EXPECT_EQ(back.grade, entries[i].grade);
      EXPECT_EQ(back.attributes, entries[i].attributes);
      EXPECT_EQ(back.letters, entries[i].letters);
      EXPECT_EQ(back.stamp, entries[i].stamp);
      EXPECT_EQ(back.amount, entries[i].amount);
      EXPECT_STREQ(name, names[i]);
    }
  }
}

// ---- group lines ----------------------------------------------------------------------

std::string members_text(int count, int first = 1, const char* count_text = "1") {
  std::string t;
  for (int i = 0; i < count; ++i) {
    char item[32];
    // Numbers are written in hexadecimal, so the text suits only tests whose first family is in
    // that notation. members_text(255) runs from <1,1> to <ff,1>, all different and none zero, so
    // no member is refused for itself.
    std::snprintf(item, sizeof item, " <%x,%s>", first + i, count_text);
    t += item;
  }
  return t;
}

TEST_F(ListSyntax, GroupLineReadFillsTheRecordAndTheMembers) {
  // Text between the members is passed over, since only "<" starts one. A blank in front of a
  // number is allowed, as in "< fff, 0>". The closing piece holds no "<" and is therefore never
  // taken for a member.
  char line[kListLineSize] =
      "1a \"Group \"one\"\" 5 115  1-Jan-2000 10:00 <12,3> text <0,5>< fff, 0> ; (1Ah)";
  GroupEntry g{};
  g.level_grade = 0x8000;  // bit 15 is left as it was
  GroupMember m[kMemberSlots] = {};
  char name[kNameBufferSize];
  ASSERT_EQ(read_group(line, &g, m, name), read_ok);
  EXPECT_EQ(g.number, 0x1A);
  EXPECT_STREQ(name, "Group \"one\"");
  EXPECT_EQ(group_level(g), 5u);
  EXPECT_EQ(group_grade(g), 115u);
  EXPECT_EQ(g.level_grade & 0x8000, 0x8000);
  EXPECT_EQ(g.stamp, stamp_make(2000, 1, 1, 10, 0));
  ASSERT_EQ(g.member_count, 3);
  EXPECT_EQ(m[0].number, 0x12);
  EXPECT_EQ(m[0].count, 3);
  EXPECT_EQ(m[1].number, 0);  // number 0 with a count is a member
  EXPECT_EQ(m[1].count, 5);
  EXPECT_EQ(m[2].number, 0xFFF);
  EXPECT_EQ(m[2].count, 0);
}

// The families wrap at different values: group 700045 is taken modulo 700,000 and gives 45, member
// 800123 modulo 800,000 and gives 123. In the second half only the members are scaled. The group's
// 65535 is read as it stands, while 65520 / 16 = 4095 is the highest member that the reader
// accepts.
TEST_F(ListSyntax, GroupLineReadInDecimalAndScaledNotations) {
  group_notation = notation_decimal;
  simple_notation = notation_decimal;
  char dec[kListLineSize] = "700045 \"G\" 1 2 1-Jan-2000 10:00 <800123,4>";
  GroupEntry g{};
  GroupMember m[kMemberSlots] = {};
  char name[kNameBufferSize];
  ASSERT_EQ(read_group(dec, &g, m, name), read_ok);
  EXPECT_EQ(g.number, 45);
  ASSERT_EQ(g.member_count, 1);
  EXPECT_EQ(m[0].number, 123);
  EXPECT_EQ(m[0].count, 4);

  simple_notation = notation_scaled;
  char scaled[kListLineSize] = "65535 \"G\" 1 2 1-Jan-2000 10:00 <4656,4> <65520,1>";
  g = GroupEntry{};
  ASSERT_EQ(read_group(scaled, &g, m, name), read_ok);
  EXPECT_EQ(g.number, 65535);
  ASSERT_EQ(g.member_count, 2);
  EXPECT_EQ(m[0].number, 291);
  EXPECT_EQ(m[1].number, 4095);
}

// The most members a group can have, and also the largest value that the eight bits of
// member_count hold.
TEST_F(ListSyntax, GroupLineWith255MembersIsRead) {
  std::string text = "1 \"G\" 1 2 1-Jan-2000 10:00" + members_text(255);
  char line[kListLineSize];
  ASSERT_LT(text.size(), sizeof line);
  text_copy(line, text.c_str());
  GroupEntry g{};
  GroupMember m[kMemberSlots] = {};
  char name[kNameBufferSize];
  ASSERT_EQ(read_group(line, &g, m, name), read_ok);
  ASSERT_EQ(g.member_count, 255);
  EXPECT_EQ(m[254].number, 255);
  EXPECT_EQ(m[254].count, 1);
}

// Where a field is missing, the next one is read in its place. In the row with one number before
// the date, the day 1 passes as the grade and the stamp is what fails. Members are compared after
// conversion, so 7 and 800007 are the same member in decimal. Hexadecimal 1000 reads well but is
// 4096, one above the limit.
const LineErrorCase kGroupErrors[] = {
    {H, "1-3 \"G\" 1 2 1-Jan-2000 10:00", kRangeError},
    {H, "xyz \"G\" 1 2 1-Jan-2000 10:00", "Group id (line 77)"},
    {H, "10000 \"G\" 1 2 1-Jan-2000 10:00", "Group id (line 77)"},
    {H, "1 G 1 2 1-Jan-2000 10:00", "No double quote behind number, line 77"},
    {H, "1 \"G 1 2 1-Jan-2000 10:00", "Name has no closing double quote in line 77"},
    {H, "1 \"G\" 256 2 1-Jan-2000 10:00", "Level unusable (line 77)"},
    {H, "1 \"G\" 1 116 1-Jan-2000 10:00", "Grade error (line 77)"},
    {H, "1 \"G\" 1 1-Jan-2000 10:00", "Date and time stamp not valid in line 77"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12-14,3>", kRangeError},
    // A member is a range by its decimal digits and a '-', whatever the
    // notation reads: "-5" reads as a decimal number, "1A-" is no range.
    {D, "1 \"G\" 1 2 1-Jan-2000 10:00 <7,1> <-5,3>", kRangeError},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <-5,3>", kRangeError},
    {D, "1 \"G\" 1 2 1-Jan-2000 10:00 <12-,3>", kRangeError},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <1A-2,3>", "Member number is not a valid hex one, line 77"},
    {D, "1 \"G\" 1 2 1-Jan-2000 10:00 < 5-2,3>",
     "Member number is not a valid decimal one, line 77"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12;3>", "Member number is not a valid hex one, line 77"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12 ,3>", "Member number is not a valid hex one, line 77"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <1000,3>", "Member number is not a valid hex one, line 77"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <x,3>", "Member number is not a valid hex one, line 77"},
    {D, "1 \"G\" 1 2 1-Jan-2000 10:00 <4096,3>",
     "Member number is not a valid decimal one, line 77"},
    {S, "1 \"G\" 1 2 1-Jan-2000 10:00 <4657,3>",
     "Member number is not a valid scaled x16 one, line 77"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12,-1>", "Amount void (line 77)"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12,>", "Amount void (line 77)"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12,1> <0,0>", "Member is void (line 77)"},
    {H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12,1> <13,1> <12,2>",
     "The hex member number 12 appears twice, line 77"},
    {D, "1 \"G\" 1 2 1-Jan-2000 10:00 <7,1> <800007,2>",
     "The decimal member number 7 appears twice, line 77"},
    {S, "1 \"G\" 1 2 1-Jan-2000 10:00 <4656,1> <4656,2>",
     "The scaled x16 member number 4656 appears twice, line 77"},
};

TEST_F(ListSyntax, GroupLineErrorsAreRefusedWithTheirMessage) {
  for (const LineErrorCase& c : kGroupErrors) {
    SCOPED_TRACE(c.line);
    expect_refused(
        [&](ReadError* error) {
          // The second family's notation is left as the fixture set it, hexadecimal, in every row;
          // that of the row applies to the members alone.
          simple_notation = c.notation;
          char line[kListLineSize];
          text_copy(line, c.line);
          GroupEntry g{};
          // Needs no clearing: the search for a number given twice looks only at slots that the
          // reader has filled already for this line.
          GroupMember m[kMemberSlots];
          char name[kNameBufferSize];
          return group_line_read(line, &g, m, name, error);
        },
        c.message);
  }
}

// What a reader made of a line: its status, the record (the group's
// members too), the name and the message of a refusal.
std::string reading_of(ReadStatus status, const SimpleEntry* e, const GroupEntry* g,
                       const GroupMember* m, const char* name, const ReadError& error) {
  std::ostringstream t;
  // After a refusal the record and the name may be partly filled, so only the message, the line
  // and the word found are put into the text. Number 0 adds nothing to the status, as nothing is
  // filled then.
  t << "status " << status;
  if (status == read_refused) {
    t << ": " << message_of(error) << " (line " << error.line << ") at \"" << error.found
      << "\"";
  } else if (status == read_ok && e != nullptr) {
    // Level and grade are widened to int because a stream would print an eight-bit value as a
    // character.
    t << ": " << e->number << " " << int{e->level} << " " << int{e->grade} << " " << e->attributes
      << " " << e->letters << " " << e->stamp << " " << e->amount << " \"" << name << "\"";
  } else if (status == read_ok) {
    t << ": " << g->number << " " << g->level_grade << " " << g->stamp << " \"" << name << "\"";
    for (int i = 0; i < g->member_count; ++i) t << " <" << m[i].number << "," << m[i].count << ">";
  }
  return t.str();
}

// The readers on the start that the update pass has read of a line (its
// number, where it ends, its first double quote, its length) give what the
// readers of the whole line give, on every line of the tables above and in
// every notation, wherever the pass takes the line for an entry.
TEST_F(ListSyntax, ReadersOnThePassesStartGiveTheSameResults) {
  // The tables were written for one reader and one notation each, but here every line goes through
  // both readers in all notations. Many are refused that way, which is wanted: both ways of
  // reading have to refuse with the same message and the same word.
  std::vector<std::string> lines;
  for (const auto& c : kSimpleReads) lines.push_back(c.line);
  for (const auto& c : kSimpleErrors) lines.push_back(c.line);
  for (const auto& c : kGroupErrors) lines.push_back(c.line);
  lines.push_back("1a \"Group \"one\"\" 5 115  1-Jan-2000 10:00 <12,3> text <0,5>< fff, 0> ; (1Ah)");
  lines.push_back("4656 \"G\" 1 2  1-Jan-2000 10:00 <4656,1> <32,2>");
  lines.push_back("0 \"zero\" 1 2  1-Jan-2000 10:00");
  lines.push_back("  17\t\"blanks in front\" 1 2  1-Jan-2000 10:00 <1,1>");
  int compared = 0;
  for (bool group : {false, true}) {
    for (NumberNotation notation : {H, D, S}) {
      for (const std::string& text : lines) {
        SCOPED_TRACE(testing::Message() << (group ? "group" : "simple") << ", notation "
                                        << notation << ": " << text);
        // pass_line_start isn't told the family, so group_pass has to agree with the reader used
        // further down. Otherwise the number in the start could come from the other family's
        // notation.
        group_pass = group;
        simple_notation = notation;
        group_notation = notation == S ? D : notation;
        // Two copies of the line, as each reader puts a NUL at the closing quote of the one it is
        // given. The start also points into its copy, which therefore has to live until the second
        // reader is done.
        char whole[kListLineSize];
        char started[kListLineSize];
        text_copy(whole, text.c_str());
        text_copy(started, text.c_str());
        EntryLineStart start;
        // Lines that the pass doesn't take for an entry never reach a reader with a start, so
        // there is nothing to compare for them. The same goes for lines without a double quote.
        if (pass_line_start(started, text_len(started), &start) != 0 || start.quote == nullptr) {
          continue;
        }
        ++compared;
        list_line_number = kLine;
        ReadError e1{}, e2{};
        char n1[kNameBufferSize] = "", n2[kNameBufferSize] = "";
        if (group) {
          GroupEntry g1{}, g2{};
          GroupMember m1[kMemberSlots] = {}, m2[kMemberSlots] = {};
          const ReadStatus r1 = group_line_read(whole, &g1, m1, n1, &e1);
          const ReadStatus r2 = group_line_read_start(start, &g2, m2, n2, &e2);
          // Compared as text, so that a difference shows the whole record, or the refusal, of both
          // readings at once.
          EXPECT_EQ(reading_of(r2, nullptr, &g2, m2, n2, e2), reading_of(r1, nullptr, &g1, m1, n1, e1));
        } else {
          SimpleEntry s1{}, s2{};
          const ReadStatus r1 = simple_line_read(whole, &s1, n1, &e1);
          const ReadStatus r2 = simple_line_read_start(start, &s2, n2, &e2);
          EXPECT_EQ(reading_of(r2, &s2, nullptr, nullptr, n2, e2),
                    reading_of(r1, &s1, nullptr, nullptr, n1, e1));
        }
      }
    }
  }
  // The fixture doesn't restore this global. The checks in the loop don't end the test when they
  // fail, so the line is always reached.
  group_pass = false;
  // Keeps the test from passing on nothing: if pass_line_start turned most of the lines away, the
  // loop would skip them without a failure.
  EXPECT_GT(compared, 150);
}

// Each refusal keeps the word of the line at which the reader stopped, for
// the one-line form of the report: the word whole (up to a blank, a tab or
// a comma), a member whole, the date or the time of a stamp.
TEST_F(ListSyntax, RefusalsKeepTheWordThatFailed) {
  // The word is taken from where the failing field starts, not from where reading stopped. So 256,
  // which reads well and is only too large, is still shown whole. A member is marked at its "<",
  // so "<12, -1>" keeps its blank and its closing mark.
  const struct {
    bool group;
    NumberNotation notation;
    const char* line;
    ReadFault fault;
    const char* found;
  } cases[] = {
      {false, H, "12 \"N\" x 2 ,, 5-Mar-2001 09:07 3", list_level, "x"},
      {false, H, "12 \"N\" 256,2,,5-Mar-2001 09:07 3", list_level, "256"},
      {false, H, "12 \"N\" 1 +x ,, 5-Mar-2001 09:07 3", list_grade, "+x"},
      {false, H, "12 \"N\" 1 2 ,, 32-Mar-2001 09:07 3", list_stamp, "32-Mar-2001"},
      {false, H, "12 \"N\" 1 2 ,, 5-Mrz-2001 09:07 3", list_stamp, "5-Mrz-2001"},
      {false, H, "12 \"N\" 1 2 ,, 5-Mar-2001 24:07 3", list_stamp, "24:07"},
      {false, H, "12 \"N\" 1 2 ,, 5-Mar-2001 09:60 3", list_stamp, "09:60"},
      {false, H, "12 \"N\" 1 2 ,, 5-Mar-2001 09:07 -5", list_amount, "-5"},
      {false, H, "12 \"N\" 1 2 ,, 5-Mar-2001 09:07", list_amount, ""},
      {false, H, "12 Name 1 2", list_no_quote, "Name"},
      {false, H, "12 \"Name 1 2", list_name_unclosed, "\"Name"},
      {false, D, "x12 \"N\"", list_item_number, "x12"},
      {false, H, "12-14 \"Range\"", list_number_range, "12-14"},
      {true, H, "xyz \"G\" 1 2 1-Jan-2000 10:00", list_group_number, "xyz"},
      {true, H, "1 \"G\" 1 116 1-Jan-2000 10:00", list_grade, "116"},
      {true, H, "1 \"G\" 1 2 1-Jan-2000 10:00 <x,3>", list_member_number, "<x,3>"},
      {true, H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12, -1>", list_amount, "<12, -1>"},
      {true, H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12,1> <0, 0>", list_member_void, "<0, 0>"},
      {true, H, "1 \"G\" 1 2 1-Jan-2000 10:00 <12,1> <12,2>", list_member_twice, "<12,2>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    simple_notation = c.notation;
    char line[kListLineSize];
    text_copy(line, c.line);
    char name[kNameBufferSize];
    // The line number isn't set here because only the fault and the word are compared.
    ReadError error{};
    GroupEntry g{};
    GroupMember m[kMemberSlots];
    SimpleEntry e{};
    const ReadStatus status = c.group ? group_line_read(line, &g, m, name, &error)
                                      : simple_line_read(line, &e, name, &error);
    ASSERT_EQ(status, read_refused);
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_STREQ(error.found, c.found);
  }
}

TEST_F(ListSyntax, GroupLineWith256MembersIsRefusedBeforeReadingAny) {
  // A group of more than 255 members is refused as such, whatever its
  // members hold and wherever the first malformed one stands: as if its
  // members were all counted before any is read.
  const std::string head = "1 \"G\" 1 2 1-Jan-2000 10:00";
  // The first rows hold 256 marks each, made up for instance as 199 + 1 + 56, with the faulty
  // member at a different place every time. The two rows with 254 + 1 members are at the limit and
  // get their own message again. In " <12,<3>" the second mark stands where the first member's
  // count should be.
  const struct {
    const char* name;
    std::string members;
    const char* message;
  } cases[] = {
      {"every member malformed", std::string(256, '<'),
       "The group has more than 255 members in line 77"},
      {"256 good members", members_text(256), "The group has more than 255 members in line 77"},
      {"the first malformed", " <x,1>" + members_text(255, 2),
       "The group has more than 255 members in line 77"},
      {"the 200th a range", members_text(199) + " <12-14,1>" + members_text(56, 300),
       "The group has more than 255 members in line 77"},
      {"the 255th void", members_text(254) + " <0,0>" + members_text(1, 400),
       "The group has more than 255 members in line 77"},
      {"255 and the last void", members_text(254) + " <0,0>", "Member is void (line 77)"},
      {"255 and the last twice", members_text(254) + " <1,2>",
       "The hex member number 1 appears twice, line 77"},
      {"a mark inside a count", " <12,<3>", "Amount void (line 77)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = head + c.members;
    // text_copy isn't told the size of the buffer, so the length is checked before the copy.
    ASSERT_LT(text.size(), static_cast<size_t>(kListLineSize));
    expect_refused(
        [&](ReadError* error) {
          char line[kListLineSize];
          text_copy(line, text.c_str());
          GroupEntry g{};
          GroupMember m[kMemberSlots];
          char name[kNameBufferSize];
          return group_line_read(line, &g, m, name, error);
        },
        c.message);
  }
}

// Members are found by their "<" wherever they stand, one behind the other.
TEST_F(ListSyntax, MembersAreFoundByTheirMarks) {
  // The closing ">" is never asked for. A count ends at the first character that is no digit, so
  // "3<4" gives count 3 and the start of the next member, and "7  trailing" gives 7.
  char line[kListLineSize] = "1 \"G\" 1 2 1-Jan-2000 10:00<12,3<4,5>x<6,7  trailing";
  GroupEntry g{};
  GroupMember m[kMemberSlots] = {};
  char name[kNameBufferSize];
  ASSERT_EQ(read_group(line, &g, m, name), read_ok);
  ASSERT_EQ(g.member_count, 3);
  EXPECT_EQ(m[0].number, 0x12);
  EXPECT_EQ(m[0].count, 3);
  EXPECT_EQ(m[1].number, 4);
  EXPECT_EQ(m[1].count, 5);
  EXPECT_EQ(m[2].number, 6);
  EXPECT_EQ(m[2].count, 7);
}

// Numbers run from 1 to count, different and never 0, so a group made from them is never refused
// for a void or repeated member. The vector always has kMemberSlots places, so count must not go
// beyond that.
std::vector<GroupMember> numbered_members(int count, int32_t amount) {
  std::vector<GroupMember> m(kMemberSlots);
  for (int i = 0; i < count; ++i) m[i] = GroupMember{static_cast<EntryNumber>(i + 1), amount};
  return m;
}

// Each member is written with two blanks before it and one behind, which makes three between
// neighbours. The closing piece starts with two blanks in hexadecimal but with one in decimal.
TEST_F(ListSyntax, GroupLineWriteHasTheListLayout) {
  GroupEntry g{0x1A, stamp_make(2000, 1, 1, 10, 0), 0, 2};
  group_set_level(g, 5);
  group_set_grade(g, 115);
  const GroupMember m[] = {{0x12, 3}, {0, 5}};
  char out[kListLineSize];
  write_group(out, &g, "Grp", m);
  EXPECT_STREQ(out, "1A    \"Grp\"   5 115   1-Jan-2000 10:00  <12, 3>   <0, 5>   ; (1Ah)");
  group_notation = notation_decimal;
  // The count in the record decides how many members are written, not the array, which still holds
  // two.
  g.member_count = 0;
  write_group(out, &g, "", m);
  EXPECT_STREQ(out, "26    \"\"   5 115   1-Jan-2000 10:00 ; (26)");
}

// The writer takes any member as given, and the reader is stricter. 0x1000 is above 4095 and -7
// below zero, so this line could not be read back.
TEST_F(ListSyntax, GroupLineWriteShowsEveryMemberCount) {
  GroupEntry g{0x1A, stamp_make(2000, 1, 1, 10, 0), 0, 4};
  group_set_level(g, 5);
  group_set_grade(g, 115);
  // The largest count, a number of the hexadecimal window, and a negative
  // count (never read from a list, but written as the formatter shows it).
  const GroupMember m[] = {{0x12, 0}, {0xFFF, 2147483647}, {0x1000, 10}, {5, -7}};
  char out[kListLineSize];
  write_group(out, &g, "G", m);
  EXPECT_STREQ(out,
               "1A    \"G\"   5 115   1-Jan-2000 10:00  <12, 0>   <FFF, 2147483647>   "
               "<1000, 10>   <5, -7>   ; (1Ah)");
}

// The members' numbers in the first family's notation (0x1000 to 0x1FFF
// always in hexadecimal).
TEST_F(ListSyntax, GroupMembersShowTheirNumbersInTheFirstFamilysNotation) {
  // 0x7BD is 1981 in decimal and 1981 * 16 = 31696 when scaled. 0x2000 lies just behind the window
  // that is always hexadecimal, so it is scaled again, to 131072. The group's own number stays
  // hexadecimal throughout, as only the first family's notation changes.
  const struct {
    NumberNotation notation;
    uint16_t member;
    const char* piece;
  } cases[] = {
      {H, 0x7BD, "  <7BD, 4>   "}, {H, 0, "  <0, 4>   "},         {D, 0x7BD, "  <1981, 4>   "},
      {D, 0x1000, "  <1000, 4>   "}, {S, 0x7BD, "  <31696, 4>   "}, {S, 0x1ABC, "  <1ABC, 4>   "},
      {S, 0x2000, "  <131072, 4>   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "notation " << c.notation << " member " << c.member);
    simple_notation = c.notation;
    GroupEntry g{0x1A, stamp_make(2000, 1, 1, 10, 0), 0, 1};
    const GroupMember m[] = {{c.member, 4}};
    char out[kListLineSize];
    write_group(out, &g, "G", m);
    EXPECT_EQ(std::string(out),
              std::string("1A    \"G\"   0   0   1-Jan-2000 10:00") + c.piece + "; (1Ah)");
  }
}

// The closing piece: the group number in the family's base, unscaled, in
// every width.
TEST_F(ListSyntax, GroupLineClosingShowsTheNumberInTheFamilysBase) {
  const struct {
    NumberNotation notation;
    uint16_t number;
    const char* line;
  } cases[] = {
      {notation_hex, 0, "0    \"G\"   1   2   1-Jan-2000 10:00  ; (0h)"},
      {notation_hex, 0xF, "F    \"G\"   1   2   1-Jan-2000 10:00  ; (Fh)"},
      {notation_hex, 0x10, "10    \"G\"   1   2   1-Jan-2000 10:00  ; (10h)"},
      {notation_hex, 0xABC, "ABC    \"G\"   1   2   1-Jan-2000 10:00  ; (ABCh)"},
      {notation_hex, 0xFFFF, "FFFF    \"G\"   1   2   1-Jan-2000 10:00  ; (FFFFh)"},
      {notation_decimal, 0, "0    \"G\"   1   2   1-Jan-2000 10:00 ; (0)"},
      {notation_decimal, 9, "9    \"G\"   1   2   1-Jan-2000 10:00 ; (9)"},
      {notation_decimal, 4096, "4096    \"G\"   1   2   1-Jan-2000 10:00 ; (4096)"},
      {notation_decimal, 65535, "65535    \"G\"   1   2   1-Jan-2000 10:00 ; (65535)"},
      // The second family has no scaled form: its numbers show in decimal.
      {notation_scaled, 300, "300    \"G\"   1   2   1-Jan-2000 10:00 ; (300)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    group_notation = c.notation;
    GroupEntry g{c.number, stamp_make(2000, 1, 1, 10, 0), 0, 0};
    group_set_level(g, 1);
    group_set_grade(g, 2);
    char out[kListLineSize];
    // No member array is needed when member_count is 0, because the writer reads a member only
    // while its index is below that count.
    write_group(out, &g, "G", nullptr);
    EXPECT_STREQ(out, c.line);
  }
}

// The head: number, name, level and grade right-aligned in three places,
// and the stamp, for the widths of every field.
TEST_F(ListSyntax, GroupLineHeadLaysOutEveryFieldWidth) {
  // 8,130 characters of name. The rest of the line takes 44: seven up to the opening quote, one
  // for the closing quote, 27 for level, grade and stamp, and nine for the closing piece. That
  // makes 8,174, below the 8,190 allowed.
  const std::string longest(kListLineSize - 2 - 60, 'n');  // with the rest: fits
  // Grade 127 fills the seven bits that the record has for it. The reader accepts no more than
  // 115, so that row is for the writer alone.
  const struct {
    uint16_t number;
    const char* name;
    unsigned level, grade;
    const char* head;  // the line up to its closing piece
  } cases[] = {
      {0x1, "", 0, 0, "1    \"\"   0   0  31-Dec-1999 23:59"},
      {0xF, "G", 9, 10, "F    \"G\"   9  10  31-Dec-1999 23:59"},
      {0x1A, "a \"b\" <c>", 99, 100, "1A    \"a \"b\" <c>\"  99 100  31-Dec-1999 23:59"},
      {0xFFF, "Kit", 100, 115, "FFF    \"Kit\" 100 115  31-Dec-1999 23:59"},
      {0xFFFF, "Kit", 255, 127, "FFFF    \"Kit\" 255 127  31-Dec-1999 23:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    GroupEntry g{c.number, stamp_make(1999, 12, 31, 23, 59), 0, 0};
    group_set_level(g, c.level);
    group_set_grade(g, c.grade);
    char out[kListLineSize];
    write_group(out, &g, c.name, nullptr);
    EXPECT_THAT(out, ::testing::StartsWith(std::string(c.head) + "  ; ("));
  }
  GroupEntry g{0x1A, stamp_make(1999, 12, 31, 23, 59), 0, 0};
  char out[kListLineSize];
  write_group(out, &g, longest.c_str(), nullptr);
  EXPECT_EQ(std::string(out),
            "1A    \"" + longest + "\"   0   0  31-Dec-1999 23:59  ; (1Ah)");
}

TEST_F(ListSyntax, WrittenGroupLinesReadBackToTheSameRecord) {
  for (NumberNotation notation : {H, D, S}) {
    SCOPED_TRACE(testing::Message() << "notation " << notation);
    simple_notation = notation;
    group_notation = notation == S ? D : notation;
    const int counts[] = {0, 1, 255};
    for (int count : counts) {
      // 31 February comes back as it went out: the day is not held against the length of the
      // month. Bit 15 is set here although the line has no place for it, which is why it is masked
      // out of the comparison below.
      GroupEntry g{static_cast<EntryNumber>(0xFFFF - count), stamp_make(2043, 2, 31, 23, 59),
                   0x8000, static_cast<uint8_t>(count)};
      group_set_level(g, 255);
      group_set_grade(g, 100);
      std::vector<GroupMember> m = numbered_members(count, 9);
      // Gives the first member the highest number that the reader accepts, with a count of 0. It
      // is valid because only a number and a count that are both 0 make a member void, and 4095 is
      // not among the other numbers.
      if (count > 0) m[0] = GroupMember{4095, 0};
      char out[kListLineSize];
      write_group(out, &g, "G \"x\" <y>", m.data());
      GroupEntry back{};
      std::vector<GroupMember> read(kMemberSlots);
      char name[kNameBufferSize];
      ASSERT_EQ(read_group(out, &back, read.data(), name), read_ok);
      EXPECT_EQ(back.number, g.number);
      EXPECT_EQ(back.stamp, g.stamp);
      EXPECT_EQ(back.level_grade, g.level_grade & 0x7FFF);
      EXPECT_STREQ(name, "G \"x\" <y>");
      ASSERT_EQ(back.member_count, count);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(read[i].number, m[i].number) << i;
        EXPECT_EQ(read[i].count, m[i].count) << i;
      }
    }
  }
}

TEST_F(ListSyntax, GroupLineLongerThan2000CharactersIsWrittenWhole) {
  GroupEntry g{0x77, stamp_make(2000, 1, 1, 10, 0), 0, 200};
  std::vector<GroupMember> m = numbered_members(200, 1234);
  char out[kListLineSize];
  write_group(out, &g, "Big", m.data());
  // The members alone make 2,585 characters: 15 with a one-digit hexadecimal number take 12 each,
  // the other 185 take 13.
  EXPECT_GT(text_len(out), 2500);
  EXPECT_THAT(out, HasSubstr("  <C8, 1234>   ; (77h)"));  // the last member, then the end
  GroupEntry back{};
  std::vector<GroupMember> read(kMemberSlots);
  char name[kNameBufferSize];
  ASSERT_EQ(read_group(out, &back, read.data(), name), read_ok);
  ASSERT_EQ(back.member_count, 200);
  EXPECT_EQ(read[199].number, 200);
  EXPECT_EQ(read[199].count, 1234);
}

// The name that makes the group line exactly `length` characters long.
std::string name_for_length(const GroupEntry& g, const GroupMember* m, int length) {
  // Writes the group with an empty name to learn how long the rest is, then fills up with one n
  // for every character still lacking. The wanted length must not be below that of the line
  // without a name.
  char out[kListLineSize];
  write_group(out, &g, "", m);
  return std::string(length - text_len(out), 'n');
}

TEST_F(ListSyntax, GroupLineOfUpTo8190CharactersIsWrittenAndReadBackWhole) {
  GroupEntry g{0x77, stamp_make(2000, 1, 1, 10, 0), 0, 255};
  std::vector<GroupMember> m = numbered_members(255, 7);
  // Without a name the line has 2,579 characters, of which the members take 2,535, so the name
  // gets 5,611 to reach 8,190.
  const std::string name = name_for_length(g, m.data(), kListLineSize - 2);
  std::vector<char> out(kListLineSize);
  write_group(out.data(), &g, name.c_str(), m.data());
  EXPECT_EQ(text_len(out.data()), kListLineSize - 2);
  GroupEntry back{};
  std::vector<GroupMember> read(kMemberSlots);
  char read_name[kNameBufferSize];
  ASSERT_EQ(read_group(out.data(), &back, read.data(), read_name), read_ok);
  // Only the count is compared, as a name of this length comes back cut to the name buffer.
  EXPECT_EQ(back.member_count, 255);
}

// Only a name far longer than any the run passes (the readers and the
// dialog give at most 199 characters) can make a group too long.
TEST_F(ListSyntax, GroupThatCannotFitIsRefusedNamingTheLine) {
  GroupEntry g{0x77, stamp_make(2000, 1, 1, 10, 0), 0, 255};
  std::vector<GroupMember> m = numbered_members(255, 7);
  // One character above the limit. The head and the first 254 members still fit together with the
  // closing piece, and the last member is the one that doesn't. The message nevertheless gives the
  // group's whole count of 255.
  const std::string one_too_many = name_for_length(g, m.data(), kListLineSize - 1);
  expect_refused(
      [&](ReadError* error) {
        std::vector<char> out(kListLineSize);
        return group_line_write(out.data(), &g, one_too_many.c_str(), m.data(), error);
      },
      "Group line 77: its 255 members do not fit in one line");
}

// The longest group that the reader takes: 255 members with the widest
// numbers of each notation and the largest counts, the longest name the
// reader gives and the widest head. It is written with every member, the
// line reader holds it whole, and it reads back to the same record.
TEST_F(ListSyntax, TheLongestGroupIsWrittenWholeAndReadsBack) {
  // Scaled lines are the longest, with 22 characters for a member: 255 * 22 = 5,610, the name's
  // 199 and 48 for the rest make 5,857. Hexadecimal ones are the shortest at 5,347, which is why
  // the lower bound further down is 5,300.
  const std::string name(kNameBufferSize - 1, 'n');
  for (NumberNotation notation : {H, D, S}) {
    SCOPED_TRACE(testing::Message() << "notation " << static_cast<int>(notation));
    simple_notation = notation;
    group_notation = notation == H ? H : D;
    GroupEntry g{0xFFFF, stamp_make(2043, 12, 31, 23, 59), 0, 255};
    group_set_level(g, 255);
    group_set_grade(g, 115);
    std::vector<GroupMember> m(kMemberSlots);
    for (int i = 0; i < 255; ++i) {
      // The top of the range: 3841 to 4095, whose texts are the widest.
      m[i] = GroupMember{static_cast<EntryNumber>(4095 - i), 2147483647 - i};
    }
    std::vector<char> out(kListLineSize);
    write_group(out.data(), &g, name.c_str(), m.data());
    const int length = text_len(out.data());
    EXPECT_LE(length, kListLineSize - 2);
    EXPECT_GT(length, 5300);  // far beyond the 4,095 characters of a short buffer
    GroupEntry back{};
    std::vector<GroupMember> read(kMemberSlots);
    char read_name[kNameBufferSize];
    ASSERT_EQ(read_group(out.data(), &back, read.data(), read_name), read_ok);
    EXPECT_EQ(back.number, g.number);
    EXPECT_EQ(back.level_grade, g.level_grade);
    EXPECT_EQ(back.stamp, g.stamp);
    EXPECT_EQ(read_name, name);
    ASSERT_EQ(back.member_count, 255);
    for (int i = 0; i < 255; ++i) {
      ASSERT_EQ(read[i].number, m[i].number) << i;
      ASSERT_EQ(read[i].count, m[i].count) << i;
    }
  }
}

// ---- shared line rules ---------------------------------------------------------------------

TEST(QuotedNameCut, CutsFromTheFirstToTheLastDoubleQuote) {
  // A plain test without the fixture, since cutting a name depends on no notation and on no other
  // global.
  struct Case {
    const char* text;
    int result;
    const char* name;
    const char* after;
  } const cases[] = {
      {"12 \"Name\" 1 2", quoted_name_ok, "Name", " 1 2"},
      {"x \"a\"b\"c\" d", quoted_name_ok, "a\"b\"c", " d"},
      {"\"\"", quoted_name_ok, "", ""},
      {"no quote", quoted_name_no_quote, nullptr, nullptr},
      {"", quoted_name_no_quote, nullptr, nullptr},
      {"one \" quote", quoted_name_unclosed, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[64];
    // A writable copy, as the closing quote is replaced by a NUL in the text itself.
    text_copy(text, c.text);
    char* name = nullptr;
    char* after = nullptr;
    ASSERT_EQ(quoted_name_cut(text, &name, &after), c.result);
    // Without a complete pair of quotes the two pointers are left as they were, so there is no
    // name to compare.
    if (c.result != quoted_name_ok) continue;
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(after, c.after);
  }
}

// Blanks are not skipped: " 12-3" ends its digits at once on the blank, and "12 -3" on the blank
// behind 12, so neither is a range. No digits at all are enough when the dash comes first, as in
// "-3". The marker has to match in case and without a gap.
TEST(LineRules, NumberRangeAndSkipMarker) {
  struct Case {
    const char* text;
    bool range;
  } const ranges[] = {
      {"12-3", true}, {"-3", true}, {"0012-", true}, {"12 -3", false},
      {" 12-3", false}, {"a-3", false}, {"123", false}, {"", false},
  };
  for (const auto& c : ranges) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_number_range(c.text), c.range);
  }
  EXPECT_TRUE(line_has_skip_marker("; x @@last@@ y"));
  EXPECT_TRUE(line_has_skip_marker("@@last@@"));
  EXPECT_FALSE(line_has_skip_marker("@@last@ @@LAST@@"));
}

}  // namespace
