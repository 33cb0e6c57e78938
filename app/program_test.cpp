// Tests that run the built program as a child process in a folder of its own
// (its fixed-name files land in the current directory), with standard input
// from a file or the null device and without a terminal or console, so that
// it draws on its in-memory console and its final key wait ends with the
// input. The same cases run on Linux and, against listsync.exe, under wine;
// where the two systems word a path or a reason differently, the case says
// what each system shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/stored_text.h"
#include "test/files.h"
#include "test/launch.h"
#include "test/program.h"
#include "test/channel.h"
#include "test/reasons.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using test_files::read_file;
using test_files::write_file;
using test_launch::shown_path;

using Args = std::vector<std::string>;

// The words of a text of plain words, one blank between them.
Args words(const std::string& text) {
  Args out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct ProgramRun {
  int code;
  std::string err;
};

// A run folder (the child's current directory) and, beside it, a folder for
// what the test itself needs: the child's input and captured channels.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_program::built());
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    root_ = fs::temp_directory_path() / ("listsync_program_" + tag) /
            testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    run_dir_ = root_ / "run";
    aside_ = root_ / "aside";
    fs::create_directories(run_dir_);
    fs::create_directories(aside_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // How the program is started: in the run folder, the keys from a file,
  // the channels into files beside it.
  test_launch::Start start(const Args& args, const std::string& keys = "") {
    write_file(aside_ / "keys", keys);
    test_launch::Start s;
    s.args = args;
    s.dir = run_dir_;
    s.input = test_launch::Channel::file;
    s.input_file = aside_ / "keys";
    s.output = test_launch::Channel::file;
    s.output_file = aside_ / "out";
    s.error = test_launch::Channel::file;
    s.error_file = aside_ / "err";
    return s;
  }
  ProgramRun run(const Args& args, const std::string& keys = "") {
    return run(start(args, keys));
  }
  ProgramRun run(const test_launch::Start& s) {
    const int code = test_launch::run(s);
    return {code, read_file(aside_ / "err")};
  }

  // The path that the program shows for a name given to it in the run
  // folder (with the suffix that it puts behind a database's name).
  std::string shown(const std::string& name, const std::string& suffix = "") {
    return shown_path(run_dir_, name, suffix);
  }

  // An empty reference database "db" in the run folder.
  void make_database() {
    write_file(run_dir_ / "db.inf", "");
    write_file(run_dir_ / "db.itm", "; simple entries\r\n");
    write_file(run_dir_ / "db.grp", "; group entries\r\n");
  }

  fs::path root_;
  fs::path run_dir_;
  fs::path aside_;
};

using test_channel::lines;

using test_launch::given_name;

TEST_F(ProgramTest, UsageErrorsNameWhatIsWrongThenGiveTheUsageAndExitCode1) {
  make_database();
  write_file(run_dir_ / "list.lst", "; entry list 4.20\n");
  const struct {
    const char* args;
    const char* first_line;
  } cases[] = {
      {"", "listsync: 0 names given, 2 expected (BASE and LIST)"},
      {"db", "listsync: 1 name given, 2 expected (BASE and LIST)"},
      {"--ALL db", "listsync: 1 name given, 2 expected (BASE and LIST)"},
      {"db list.lst extra", "listsync: 3 names given, 2 expected (BASE and LIST)"},
      {"--grade db list.lst --GRADE", "listsync: option --GRADE given twice"},
      {"--bogus db list.lst", "listsync: unknown option --bogus"},
      {"db list.lst --Help-me", "listsync: unknown option --Help-me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ProgramRun r = run(words(c.args));
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err,
                StartsWith(lines(std::string(c.first_line) + "\nusage: listsync [options] BASE LIST\n")));
    EXPECT_EQ(test_channel::line_count(r.err), 17);
    EXPECT_EQ(read_file(aside_ / "out"), "");
    EXPECT_THAT(r.err, Not(HasSubstr("Press a key")));
    // No file opened or created.
    EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out"));
    EXPECT_FALSE(fs::exists(run_dir_ / "listsync.tmp"));
  }
}

TEST_F(ProgramTest, MissingReferenceFileIsNamedByItsFullPath) {
  write_file(run_dir_ / "list.lst", "; entry list 4.20\n");
  const struct {
    const char* present;
    const char* missing;
  } cases[] = {{"", "db.inf"}, {"inf", "db.itm"}, {"itm", "db.grp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    if (*c.present != 0) write_file(run_dir_ / (std::string("db.") + c.present), "");
    ProgramRun r = run({"db", "list.lst"});
    EXPECT_EQ(r.code, 1);
    const std::string suffix = std::string(c.missing).substr(2);  // the dot and the suffix
    EXPECT_EQ(r.err, lines("listsync: cannot open the reference file " + shown("db", suffix) +
                           ": " + test_reasons::open_failure((run_dir_ / c.missing).string()) +
                           "\n"));
    EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out"));
  }
}

TEST_F(ProgramTest, MissingListFileIsNamedByItsFullPath) {
  make_database();
  fs::create_directories(run_dir_ / "Lists");
  ProgramRun r = run({"db", "./Lists/../Lists/Main.LST"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, lines("listsync: cannot open the list file " +
                         shown("./Lists/../Lists/Main.LST") + ": " +
                         test_reasons::open_failure((run_dir_ / "Lists/Main.LST").string()) + "\n"));
  EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out"));
}

TEST_F(ProgramTest, ListPathTooLongIsRefusedNotCut) {
  make_database();
  const std::string name(250, 'n');  // fits the word, not the full path
  ProgramRun r = run({"db", name});
  EXPECT_EQ(r.code, 1);
  // The name as it reaches the file system: upper-cased where the file
  // system ignores letter case (Windows).
  const std::string held(250, os_names_upper_case() ? 'N' : 'n');
  EXPECT_EQ(r.err, lines("listsync: the full path of the list file " + held + " is too long\n"));
}

TEST_F(ProgramTest, NamesKeepTheirLetterCase) {
  write_file(run_dir_ / "RefDB.inf", "");
  write_file(run_dir_ / "RefDB.itm", "");
  write_file(run_dir_ / "RefDB.grp", "");
  write_file(run_dir_ / "MixedCase.Lst", "; entry list 3.00\n");
  // Both files open under the names as typed: the run reaches the version
  // check of the list file.
  ProgramRun r = run({"--Grade", "RefDB", "MixedCase.Lst"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err,
              HasSubstr(lines("listsync: error in the list file " + shown("MixedCase.Lst") + "\n")));
}

// A data error first names the file as it was given, the line and the word
// that failed in the form that editors and build tools read, then says it
// as before: the heading with the full path, the message, the stop line.
TEST_F(ProgramTest, DataErrorsNameFileLineAndWordInOneLineFirst) {
  fs::create_directories(run_dir_ / "lists");
  fs::create_directories(run_dir_ / "ref");
  write_file(run_dir_ / "ref/db.inf", "");
  write_file(run_dir_ / "ref/db.grp", "; group entries\r\n");
  const std::string items =
      "; simple entries\r\n0010,3,12,x,1F4,-,-,-,03/05/2001,09:07,\"Hammer\"\r\n";
  const std::string head = "; entry list 4.20\r\n;;end of head\r\n[Items]\r\n";
  // The names as the command line gives them to the program (upper-cased
  // where the file system ignores letter case).
  const std::string list = given_name("lists/bad list.lst");
  const std::string items_file = given_name("ref/db") + ".itm";
  const struct {
    const char* label;
    std::string items;
    std::string list;
    std::string first_lines;
  } cases[] = {
      {"a bad level", items, head + "1 \"Hammer\" x 3 L, A, 5-Mar-2001 09:07 500\r\n",
       "\nlistsync: " + list + ":4: Level unusable: \"x\"\n"
       "listsync: error in the list file " + shown("lists/bad list.lst") + "\n"
       "Level unusable (line 4)\n"},
      {"a bad time", items, head + "1 \"Hammer\" 1 3 L, A, 5-Mar-2001 25:07 500\r\n",
       "\nlistsync: " + list + ":4: Date and time stamp not valid: \"25:07\"\n"
       "listsync: error in the list file " + shown("lists/bad list.lst") + "\n"
       "Date and time stamp not valid in line 4\n"},
      {"a bad grade in the database",
       "; simple entries\r\n; a comment\r\n0010,99,12,x,1F4,-,-,-,03/05/2001,09:07,\"Hammer\"\r\n",
       head + "1 \"Hammer\" 1 3 L, A, 5-Mar-2001 09:07 500\r\n",
       "\nlistsync: " + items_file + ":3: the grade (word 2) is not a number from 0 to 63: \"99\"\n"
       "listsync: error in the items reference file at entry 0001\n"
       "the grade (word 2) is not a number from 0 to 63\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(run_dir_ / "ref/db.itm", c.items);
    write_file(run_dir_ / "lists/bad list.lst", c.list);
    ProgramRun r = run({"ref/db", "lists/bad list.lst"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, StartsWith(lines(c.first_lines)));
    EXPECT_THAT(r.err, HasSubstr(lines("listsync: stopped at list line 4")));
  }
}

// A side file that this run did not create (one left by an earlier run) is
// not the run's to delete.
TEST_F(ProgramTest, WrongVersionStopsWithTheKeyWaitAndLeavesAnOldSideFile) {
  make_database();
  const char* versions[] = {"3.99", "5.00"};
  for (const char* version : versions) {
    SCOPED_TRACE(version);
    write_file(run_dir_ / "list.lst", std::string("; entry list ") + version + "\r\nx\r\n");
    write_file(run_dir_ / "listsync.tmp", "left by an earlier run\r\n");
    ProgramRun r = run({"db", "list.lst"}, "keys typed early\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err,
                AllOf(HasSubstr(lines("listsync: error in the list file " + shown("list.lst") +
                                      "\n")),
                      HasSubstr(lines("line 1: the version line does not name a list version "
                                      "from 4.00 to 4.99\nThe run has stopped before it wrote "
                                      "any file.\n")),
                      HasSubstr("Press a key to end listsync.")));
    EXPECT_EQ(read_file(run_dir_ / "listsync.tmp"), "left by an earlier run\r\n");
    // The stop comes before the output file is created.
    EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out"));
  }
}

// Bytes that the line reader would lose or join silently stop the run at
// once, naming the file and the line: a NUL byte, a carriage return that
// ends a line alone (a list saved with CR line ends was once read as
// 1,023-character pieces, found no section, and added every database entry
// again). A CR in front of a line end, even twice, is an ordinary line end.
TEST_F(ProgramTest, NulBytesAndLoneCarriageReturnsAreRefused) {
  using namespace std::string_literals;
  const std::string block_end = "; entry list 4.20\n; " + std::string(65535 - 20, 'a');
  const struct {
    const char* name;
    std::string list;
    std::string items;
    std::string message;  // behind "listsync: the "; empty: no refusal
  } cases[] = {
      {"CR line ends",
       "; entry list 4.20\r;;end of head\r[Items]\r1 \"A\" 1 1 ,, 1-Jan-2000 00:00 0\r", "",
       "list file %list ends line 1 with a carriage return alone; its lines must end with LF or "
       "CR LF"},
      {"one lone CR", "; entry list 4.20\r\n1 \"A\" 1 1 ,, 1-Jan-2000 00:00 0\r2 \"B\"\r\n", "",
       "list file %list ends line 2 with a carriage return alone; its lines must end with LF "
       "or CR LF"},
      {"CR at the end of a block", block_end + "\rx\n", "",
       "list file %list ends line 2 with a carriage return alone; its lines must end with LF "
       "or CR LF"},
      {"NUL in a line", "; entry list 4.20\n;;end of head\n1 \0\"Hammer\" 1 1\n"s,
       "", "list file %list holds a NUL byte in line 3; only text files can be read"},
      {"NUL in the items", "; entry list 4.20\n", "; x\n0010,\0\"A\"\n"s,
       "reference file %itm holds a NUL byte in line 2; only text files can be read"},
      {"CR before the line end", "; entry list 3.00\r\r\n\r\n", "; x\r\r\n", ""},
      // Inside a block, where whole stretches are walked before they are
      // searched: far in, and on the last byte of a stretch (offset 127).
      {"lone CR far in", "; entry list 4.20\n; " + std::string(300, 'a') + "\rb\n", "",
       "list file %list ends line 2 with a carriage return alone; its lines must end with LF "
       "or CR LF"},
      {"NUL far in", "; entry list 4.20\n; " + std::string(500, 'a') + "\0\n"s, "",
       "list file %list holds a NUL byte in line 2; only text files can be read"},
      {"lone CR ending a stretch", "; entry list 4.20\n; " + std::string(107, 'a') + "\rx\n", "",
       "list file %list ends line 2 with a carriage return alone; its lines must end with LF "
       "or CR LF"},
      {"CR LF lines far in", "; entry list 3.00\r\n; " + std::string(700, 'a') + "\r\n\r\n",
       "; x\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_database();
    if (!c.items.empty()) write_file(run_dir_ / "db.itm", c.items);
    write_file(run_dir_ / "list.lst", c.list);
    ProgramRun r = run({"db", "list.lst"});
    EXPECT_EQ(r.code, 1);
    if (c.message.empty()) {
      // Read as lines: the version check comes next and stops the run.
      EXPECT_THAT(r.err, HasSubstr("the version line does not name a list version"));
      continue;
    }
    std::string message = lines("listsync: the " + c.message + "\n");
    for (const char* mark : {"%list", "%itm"}) {
      const size_t at = message.find(mark);
      const std::string path = mark[1] == 'l' ? shown("list.lst") : shown("db", ".itm");
      if (at != std::string::npos) message.replace(at, std::string(mark).size(), path);
    }
    EXPECT_EQ(r.err, message);
    EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out"));
  }
}

// One whole run (it takes some seconds of fixed pauses): the version 14.20
// passes, the head is copied with its marker, a long head line whole, the
// side-file replay's two empty lines follow the first pass, the old output
// and side files are replaced, the side file (this run's own) is gone and
// listsync.end (no file of the run) is left as it was.
TEST_F(ProgramTest, VersionWritten1420PassesAndTheRunCopiesTheHead) {
  make_database();
  const std::string long_line = "; " + std::string(1500, 'h');
  write_file(run_dir_ / "list.lst",
             "; entry list 14.20\r\n" + long_line + "\r\n;;end of head\r\n; plain note\r\n"
             ";;end of item\r\n; group note\r\n");
  write_file(run_dir_ / "listsync.out", "OLD OUTPUT\r\n");
  write_file(run_dir_ / "listsync.tmp", "OLD SIDE\r\n");
  write_file(run_dir_ / "listsync.end", "the user's\r\n");
  ProgramRun r = run({"db", "list.lst"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Press a key to end listsync."));
  std::string out = read_file(run_dir_ / "listsync.out");
  EXPECT_THAT(out, StartsWith("; entry list 14.20\r\n" + long_line + "\r\n;;end of head\r\n"
                              "; plain note\r\n\r\n\r\n;;end of item\r\n; group note\r\n"));
  EXPECT_THAT(out, Not(HasSubstr("OLD")));
  // A listsync.tmp that the run did not make is not touched: the side file
  // took a name of its own and is gone.
  EXPECT_EQ(read_file(run_dir_ / "listsync.tmp"), "OLD SIDE\r\n");
  EXPECT_FALSE(fs::exists(run_dir_ / "listsync.tmp.1"));
  EXPECT_EQ(read_file(run_dir_ / "listsync.end"), "the user's\r\n");
}

// An input that is one of the run's own files, by its name or through a
// link, is refused before anything is written: the file keeps its bytes and
// no output file appears. (A wrong version line once made the run delete a
// list named listsync.tmp.)
struct OwnFileCase {
  const char* list;   // the list file given to the run
  const char* input;  // the input file, by its name in the run folder
  const char* link;   // a link to it under one of the run's names, or none
  const char* own;    // the run's file that the message names
};

class OwnFileTest : public ProgramTest {
 protected:
  void refused(const OwnFileCase& c) {
    SCOPED_TRACE(std::string(c.list) + " " + c.input);
    const std::string list = "; entry list 3.00\r\n1 \"x\" 1 1 ,, 1-Jan-2000 00:00 0\r\n";
    fs::remove_all(run_dir_);
    fs::create_directories(run_dir_);
    make_database();
    write_file(run_dir_ / "list.lst", list);
    // A database file is the database's own; any other input holds a list.
    const bool reference = std::string(c.input).rfind("db.", 0) == 0;
    if (!reference) write_file(run_dir_ / c.input, list);
    const std::string before = read_file(run_dir_ / c.input);
    if (c.link != nullptr) fs::create_symlink(c.input, run_dir_ / c.link);
    const bool output_there = fs::exists(run_dir_ / "listsync.out");
    ProgramRun r = run({"db", c.list});
    EXPECT_EQ(r.code, 1);
    const std::string input =
        reference ? shown("db", std::string(c.input).substr(2)) : shown(c.input);
    EXPECT_EQ(r.err, lines(std::string("listsync: the ") +
                           (reference ? "reference file " : "list file ") + input +
                           " is the file " + c.own +
                           ", which the run writes itself; give it another name or run listsync "
                           "in another folder\n"));
    EXPECT_EQ(read_file(run_dir_ / c.input), before);
    EXPECT_EQ(fs::exists(run_dir_ / "listsync.out"), output_there);
  }
};

TEST_F(OwnFileTest, AnInputNamedAsOneOfTheRunsOwnFilesIsRefused) {
  const OwnFileCase cases[] = {
      {"listsync.tmp", "listsync.tmp", nullptr, "listsync.tmp"},
      {"listsync.out", "listsync.out", nullptr, "listsync.out"},
      {"listsync.idx", "listsync.idx", nullptr, "listsync.idx"},
      {"listsync.crash", "listsync.crash", nullptr, "listsync.crash"},
      {"listsync.log", "listsync.log", nullptr, "listsync.log"},
      {"listsync.out.part", "listsync.out.part", nullptr, "listsync.out.part"},
      {"listsync.log.part", "listsync.log.part", nullptr, "listsync.log.part"},
      {"listsync.log.1", "listsync.log.1", nullptr, "listsync.log.1"},
  };
  for (const auto& c : cases) refused(c);
}

TEST_F(OwnFileTest, AnInputThatALinkUnderOneOfTheRunsOwnNamesPointsAtIsRefused) {
  std::error_code no_links;
  fs::create_symlink("db.inf", run_dir_ / "probe", no_links);
  if (no_links) GTEST_SKIP() << "the file system makes no links";
  const OwnFileCase cases[] = {
      {"list.lst", "list.lst", "listsync.out", "listsync.out"},
      {"list.lst", "list.lst", "listsync.log.1", "listsync.log.1"},
      {"list.lst", "db.itm", "listsync.tmp", "listsync.tmp"},
      {"list.lst", "db.inf", "listsync.idx", "listsync.idx"},
  };
  for (const auto& c : cases) refused(c);
}

// A user's list that trips three old faults at once: it is named
// listsync.end (once deleted at the end of every run), it holds an item line
// whose quotes were lost (copied unchanged without a word, so the output held
// item 2 twice), and the database names an item "~" (once the mark of a
// declined entry, so it could never be added).
TEST_F(ProgramTest, AUsersListNamedListsyncEnd) {
  write_file(run_dir_ / "db.inf", "");
  write_file(run_dir_ / "db.itm",
             "0010,3,10,x,1F4,-,-,-,03/05/2001,09:07,\"Hammer\"\r\n"
             "0020,4,40,x,3E8,-,-,-,12/31/2008,23:59,\"Saw\"\r\n"
             "0040,1,2,x,A,-,-,-,01/02/2003,04:05,\"~\"\r\n");
  write_file(run_dir_ / "db.grp", "0100,4,2,x,0,-,-,-,03/01/2006,10:00,\"Kit\"\r\n");
  const std::string list =
      "; entry list 4.20\r\n;;end of head\r\n[Items]\r\n"
      "1 \"Hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n"
      "2 Saw 40 4 , , 31-Dec-2008 23:59 1000\r\n"
      ";;end of item\r\n[Groups]\r\n100 \"Kit\" 2 4 1-Mar-2006 10:00 <1, 1>\r\n";
  write_file(run_dir_ / "listsync.end", list);
  ProgramRun r = run({"db", "listsync.end"}, "11");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(run_dir_ / "listsync.end"), list);
  EXPECT_THAT(r.err, HasSubstr(lines("Note: line 5 looks like an entry of the items but was not "
                                     "read as one.\n")));
  const std::string out = read_file(run_dir_ / "listsync.out");
  EXPECT_THAT(out, HasSubstr("\r\n2 Saw 40 4 , , 31-Dec-2008 23:59 1000\r\n"
                             "; 2 new entries of the items offered by the reference database\r\n"
                             "2 \"Saw\"  40   4    , , 31-Dec-2008 23:59       1000 ; (2)\r\n"
                             "4 \"~\"   2   1    , ,  2-Jan-2003 04:05         10 ; (4)\r\n"));
  EXPECT_THAT(out, testing::EndsWith(";   note: line 5 looks like an entry of the items but was "
                                     "not read as one\r\n"));
}

// A list of long lines, run twice: a comment of 9,000 characters whose rest
// would read as item 1, a line of 5,000 characters, and a group of 255
// members with ten-digit counts (4,350 characters, some 5,300 in the
// writer's layout). Every line reaches listsync.out whole, the group with
// all its members, and a second run on that output reads the group again
// and writes the same line.
TEST_F(ProgramTest, LongLinesAndTheLargestGroupSurviveTwoRuns) {
  write_file(run_dir_ / "db.inf", "");
  write_file(run_dir_ / "db.itm", "0010,3,10,x,1F4,-,-,-,03/05/2001,09:07,\"Hammer\"\r\n");
  write_file(run_dir_ / "db.grp", "0100,4,2,x,0,-,-,-,03/01/2006,10:00,\"Kit\"\r\n");
  const std::string phantom =
      "; " + std::string(8998, 'a') + "1 \"Phantom\" 1 1 ,, 1-Jan-2000 00:00 0";
  const std::string plain = "; " + std::string(4998, 'p');
  std::string group = "100 \"Kit\" 2 4 1-Mar-2006 10:00";
  std::string written = "100    \"Kit\"   2   4   1-Mar-2006 10:00";
  for (int i = 1; i <= 255; ++i) {
    char member[64];
    std::snprintf(member, sizeof member, " <%X, %d>", i, 2000000000 + i);
    group += member;
    std::snprintf(member, sizeof member, "  <%X, %d> ", i, 2000000000 + i);
    written += member;
  }
  written += "  ; (100h)";
  ASSERT_EQ(group.size(), 4350u);  // more than the 4,095 of a short line buffer
  write_file(run_dir_ / "list.lst",
             "; entry list 4.20\r\n" + phantom + "\r\n;;end of head\r\n[Items]\r\n" + phantom +
                 "\r\n1 \"Hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n" + plain +
                 "\r\n;;end of item\r\n[Groups]\r\n" + group + "\r\n");
  ProgramRun r = run({"db", "list.lst"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string out = read_file(run_dir_ / "listsync.out");
  EXPECT_THAT(out, StartsWith("; entry list 4.20\r\n" + phantom +
                              "\r\n;;end of head\r\n[Items]\r\n" + phantom +
                              "\r\n1 \"Hammer\"  10   3 L  , A,  5-Mar-2001 09:07        500 "
                              "; (1)\r\n" + plain + "\r\n"));
  EXPECT_THAT(out, HasSubstr("\r\n" + written + "\r\n"));
  EXPECT_THAT(out, Not(HasSubstr("Phantom\"  ")));  // never rewritten as an entry

  fs::rename(run_dir_ / "listsync.out", run_dir_ / "again.lst");
  r = run({"db", "again.lst"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(read_file(run_dir_ / "listsync.out"), HasSubstr("\r\n" + written + "\r\n"));
}

// ---- names in UTF-8 -------------------------------------------------------------------

// The run's files of the UTF-8 fixture (test/utf8-names) into the folder.
void copy_utf8_fixture(const fs::path& dir) {
  for (const char* name : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"}) {
    fs::copy_file(fs::path(LISTSYNC_SOURCE_DIR) / "test" / "utf8-names" / name, dir / name,
                  fs::copy_options::overwrite_existing);
  }
}

// The answers to the fixture's six questions, piped: keep the list name of
// 69 x and two ideographs (cut to 70 characters: one ideograph, no byte of
// the other) and that of 50 e acute (100 bytes, whole); the database name
// of 70 a umlaut in braces (shortened inside them); edit "Größ" with End
// and Backspace (the two-byte ß goes whole), "a中b" with Home, Right and
// Delete (the three-byte 中 goes whole), and "Zeit" with End and a typed ä
// and € (in UTF-8); then the final key.
const char kUtf8Keys[] =
    "3" "3" "2" "D\x1b[F\x7f\r1" "D\x1b[H\x1b[C\x1b[3~\r1" "D\x1b[F\xc3\xa4\xe2\x82\xac\r1" "0";

// What is written depends on the text alone: the same UTF-8 input gives the
// same listsync.out under the C locale (cron, env -i, a service) as under
// a UTF-8 one, byte for byte, each name cut, joined and edited by its
// characters. (Under wine both runs are listsync.exe's, which reads no
// locale: the same bytes again.)
TEST_F(ProgramTest, Utf8NamesAreWrittenTheSameUnderAnyLocale) {
  const struct {
    const char* name;
    std::vector<std::string> environment;
  } locales[] = {
      {"C", {"LC_ALL=C"}},
      {"C.UTF-8", {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}},
  };
  std::string outputs[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(locales[i].name);
    const fs::path dir = root_ / locales[i].name;
    fs::create_directories(dir);
    copy_utf8_fixture(dir);
    test_launch::Start s = start({"BASE", "list.lst"}, kUtf8Keys);
    s.dir = dir;
    s.environment = locales[i].environment;
    ProgramRun r = run(s);
    EXPECT_EQ(r.code, 0) << r.err;
    outputs[i] = read_file(dir / "listsync.out");
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  const std::string line_end = "\"   1   1    , ,  1-Jan-1999 00:00          0 ; (";
  std::string ae;
  for (int i = 0; i < 68; ++i) ae += "\xC3\xA4";
  std::string e_acute;
  for (int i = 0; i < 50; ++i) e_acute += "\xC3\xA9";
  EXPECT_THAT(outputs[0],
              AllOf(HasSubstr("\r\n1 \"" + std::string(69, 'x') + "\xE4\xB8\xAD" + line_end + "1)\r\n"),
                    HasSubstr("\r\n2 \"" + e_acute + line_end + "2)\r\n"),
                    HasSubstr("\r\n3 \"{" + ae + "}" + line_end + "3)\r\n"),
                    HasSubstr("\r\n4 \"Gr\xC3\xB6" + line_end + "4)\r\n"),
                    HasSubstr("\r\n5 \"ab" + line_end + "5)\r\n"),
                    HasSubstr("\r\n6 \"Zeit\xC3\xA4\xE2\x82\xAC" + line_end + "6)\r\n")));
}

// ---- the conventions of a command-line program ------------------------------------

TEST_F(ProgramTest, HelpAndVersionGoToStandardOutputWithExitCode0) {
  const struct {
    const char* args;
    bool help;
  } cases[] = {
      {"--help", true}, {"--HELP", true}, {"db --help --bogus", true},
      {"--version", false}, {"--Version db list.lst", false},
      {"-h", true}, {"db list.lst -h", true}, {"-V", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ProgramRun r = run(words(c.args));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const std::string out = read_file(aside_ / "out");
    if (c.help) {
      EXPECT_THAT(out, StartsWith(lines("usage: listsync [options] BASE LIST\n")));
      EXPECT_EQ(test_channel::line_count(out), 16);
      EXPECT_THAT(out, AllOf(HasSubstr("--GRADE"), HasSubstr("--version")));
    } else {
      EXPECT_EQ(out, lines("listsync " LISTSYNC_VERSION "\n"));
    }
    EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out"));
  }
}

// Each argument is one name, blanks included, and a name never turns an
// option on: the files opened are those named (the version check names the
// list it read, and stops there).
TEST_F(ProgramTest, NamesWithBlanksOrOptionTextsAreTheFilesOpened) {
  const struct {
    Args args;
    const char* base;
    const char* list;
  } cases[] = {
      {{"my db", "my list.lst"}, "my db", "my list.lst"},
      {{"db", "tools--level.lst"}, "db", "tools--level.lst"},
      {{"--admit", "--", "db", "--grade.lst"}, "db", "--grade.lst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    for (const char* suffix : {".inf", ".itm", ".grp"})
      write_file(run_dir_ / (std::string(c.base) + suffix), "");
    write_file(run_dir_ / c.list, "; entry list 3.00\r\n");
    ProgramRun r = run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err,
                HasSubstr(lines("listsync: error in the list file " + shown(c.list) + "\n")));
    EXPECT_THAT(r.err, HasSubstr("the version line does not name a list version"));
  }
}

// The system's reason follows the file's name: a missing file, a folder, a
// missing folder. Each system words its own reasons (on Windows from its
// message table, as the test process finds them for the same path).
TEST_F(ProgramTest, OpenFailuresNameTheSystemsReason) {
  make_database();
  fs::create_directories(run_dir_ / "folder.lst");
  const bool posix = os_path_separator() == '/';
  const struct {
    const char* list;
    const char* posix_reason;
  } cases[] = {
      {"missing.lst", "No such file or directory"},
      {"folder.lst", "Is a directory"},
      {"missing/list.lst", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    ProgramRun r = run({"db", c.list});
    EXPECT_EQ(r.code, 1);
    const std::string reason =
        posix ? c.posix_reason : test_reasons::open_failure((run_dir_ / c.list).string());
    EXPECT_EQ(r.err,
              lines("listsync: cannot open the list file " + shown(c.list) + ": " + reason + "\n"));
  }
  // A reference file that is a folder.
  fs::remove(run_dir_ / "db.itm");
  fs::create_directories(run_dir_ / "db.itm");
  ProgramRun r = run({"db", "missing.lst"});
  const std::string reason =
      posix ? "Is a directory" : test_reasons::open_failure((run_dir_ / "db.itm").string());
  EXPECT_EQ(r.err, lines("listsync: cannot open the reference file " + shown("db", ".itm") + ": " +
                         reason + "\n"));
}

// A list that may not be read: "Permission denied". Whoever may read it all
// the same (root) runs the program as nobody.
TEST_F(ProgramTest, AListThatMayNotBeReadNamesTheSystemsReason) {
  make_database();
  write_file(run_dir_ / "locked.lst", "; entry list 4.20\r\n");
  fs::permissions(run_dir_ / "locked.lst", fs::perms::none);
  const bool readable = !read_file(run_dir_ / "locked.lst").empty();
  if (readable && !test_launch::has_users()) {
    fs::permissions(run_dir_ / "locked.lst", fs::perms::owner_all);
    GTEST_SKIP() << "wine keeps a file readable for its owner: there is no read permission to "
                    "take away";
  }
  test_launch::Start s = start({"db", "locked.lst"});
  if (readable) s.user = 65534;
  ProgramRun r = run(s);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, lines("listsync: cannot open the list file " + shown("locked.lst") +
                         ": Permission denied\n"));
  fs::permissions(run_dir_ / "locked.lst", fs::perms::owner_all);
}

// "link/../list.lst" is the list beside the link's target, which is what
// the shell opens; folding the text would name the folder that holds the
// link.
TEST_F(ProgramTest, APathThroughASymbolicLinkNamesWhatTheShellOpens) {
  make_database();
  fs::create_directories(run_dir_ / "real" / "sub");
  std::error_code no_links;
  fs::create_directory_symlink(run_dir_ / "real" / "sub", run_dir_ / "link", no_links);
  if (no_links) GTEST_SKIP() << "the file system makes no links";
  write_file(run_dir_ / "real" / "list.lst", "; entry list 3.00\r\n");
  ProgramRun r = run({"db", "link/../list.lst"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr(lines("listsync: error in the list file " +
                                     shown("link/../list.lst") + "\n")));
  EXPECT_THAT(r.err, HasSubstr("the version line does not name a list version"));
}

// The bundled example in the run folder.
void copy_example(const fs::path& dir) {
  for (const char* name : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"}) {
    fs::copy_file(fs::path(LISTSYNC_SOURCE_DIR) / "examples" / name, dir / name,
                  fs::copy_options::overwrite_existing);
  }
}

// Keys that never run dry (yes 1 | listsync ...) answer every question and
// then the final wait: the run ends instead of reading them for ever at its
// end.
TEST_F(ProgramTest, KeysThatNeverRunDryEndTheRun) {
  copy_example(run_dir_);
  test_launch::Start s = start({"BASE", "list.lst"});
  s.input = test_launch::Channel::endless;
  s.repeated = "1\n";
  ProgramRun r = run(s);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(read_file(run_dir_ / "listsync.out"), HasSubstr("; ---- listsync run report ----"));
}

// An error channel that cannot take what it is given (a full disk) is like
// a closed one: the run goes on to its end and its report.
TEST_F(ProgramTest, AFullErrorChannelEndsTheRunNormally) {
  if (test_launch::full_device().empty()) {
    GTEST_SKIP() << "wine has no device that is always full (/dev/full) to give a program";
  }
  copy_example(run_dir_);
  test_launch::Start s = start({"BASE", "list.lst"}, "1313120");
  s.error_file = test_launch::full_device();
  EXPECT_EQ(test_launch::run(s), 0);
  const std::string out = read_file(run_dir_ / "listsync.out");
  EXPECT_THAT(out, AllOf(HasSubstr("; ---- listsync run report ----"),
                         Not(HasSubstr("this file is incomplete"))));
  EXPECT_FALSE(fs::exists(run_dir_ / "listsync.out.part"));
}

// The program holds its formats only in their stored form, the compiled
// ones too (their programs keep the structure, the characters stay in the
// stored text), and its debugging information holds none of them plain.
template <stored::Literal L>
std::string stored_bytes() {
  static constexpr auto form = stored::make_form<L>();
  return std::string(form.bytes, sizeof form.bytes);
}

TEST(ProgramImage, HoldsTheLineFormatsMaskedOnly) {
  ASSERT_TRUE(test_program::built());
  const std::string image = read_file(LISTSYNC_BINARY);
  ASSERT_GT(image.size(), 10000u);
  const struct {
    const char* plain;
    std::string stored;
  } formats[] = {
      {"%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i",
       stored_bytes<"%x    \"%s\" %3i %3i  %2i-%s-%i %02i:%02i">()},
      {"  <%u, %1I> ", stored_bytes<"  <%u, %1I> ">()},
      {"%u \"%s\" %3i %3i %3S, %s, %2i-%s-%i %02i:%02i %10i ; (%x)",
       stored_bytes<"%u \"%s\" %3i %3i %3S, %s, %2i-%s-%i %02i:%02i %10i ; (%x)">()},
      {"Line %u is %~u characters long; an entry line holds at most %u",
       stored_bytes<"Line %u is %~u characters long; an entry line holds at most %u">()},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.plain);
    EXPECT_EQ(image.find(f.plain), std::string::npos) << "the format stands plain in the program";
    EXPECT_NE(image.find(f.stored), std::string::npos) << "the stored form is missing";
  }
}

}  // namespace
