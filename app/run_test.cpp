// Whole runs of the update in-process: each run is a death test whose child
// runs run_main in a temporary folder, on the virtual console with scripted
// keys and instant sleeps; the parent then compares listsync.out byte for
// byte and the error channel with the totals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_sequence.h"
#include "app/run_state.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/os.h"
#include "platform/utf8.h"
#include "runtime/print.h"
#include "test/chars.h"
#include "test/files.h"
#include "test/launch.h"
#include "test/program.h"
#include "test/channel.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

using test_files::read_file;
using test_files::write_file;

// Every "\n" of a text becomes "\r\n", as the program writes its lines.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---- the child's side -------------------------------------------------------------

std::thread::id main_thread;
// Row 4 (the progress counts) at every one-second pause of the main thread.
std::vector<std::string> progress_rows;
// The quarter-second pauses in front of the questions.
int question_pauses = 0;

// Keys that the user types while the run's closing pause shows "the run is
// complete" (none: no key comes then), and when: a final wait that passed
// those keys over would wait for ever, so the run is ended with code 42 when
// it still waits 20 s later (the run itself needs well under a second).
std::string keys_at_close;
bool close_keys_typed = false;
std::chrono::steady_clock::time_point close_keys_time;

void child_sleep(int ms) {
  if (std::this_thread::get_id() != main_thread) {
    // The blink thread keeps its real pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 2 ? 2 : ms));
    return;
  }
  if (ms == 1000) {
    char row[128];
    con_virtual_row(3, row, sizeof row);
    progress_rows.push_back(row);
    con_virtual_row(2, row, sizeof row);
    if (!keys_at_close.empty() && !close_keys_typed &&
        std::string(row).find("the run is complete") != std::string::npos) {
      close_keys_typed = true;
      close_keys_time = std::chrono::steady_clock::now();
      con_virtual_input_ended(false);
      con_virtual_input(keys_at_close.data(), keys_at_close.size());
      con_virtual_input_ended(false);
    }
  }
  if (ms == 1 && close_keys_typed &&
      std::chrono::steady_clock::now() - close_keys_time > std::chrono::seconds(20)) {
    os_exit(42);
  }
  if (ms == 250) ++question_pauses;
}

// Row 4 as a one-second pause finds it: the names of the files in front of
// the entries done and in total at column 58.
// The list's name as the command line hands it on (upper-cased on Windows).
std::string list_given() { return test_launch::given_name("list.lst"); }

std::string progress_row(const std::string& counts) {
  std::string row = "Updating " + list_given() + " from BASE into listsync.out";
  row.resize(57, ' ');
  return "[row4]" + row + counts;
}

void child_report() {
  for (const std::string& row : progress_rows) std::fprintf(stderr, "[row4]%s\n", row.c_str());
  std::fprintf(stderr, "[question pauses]%d\n", question_pauses);
  // The screen as the run leaves it.
  for (int y = 0; y < 25; ++y) {
    char row[512];
    con_virtual_row(y, row, sizeof row);
    std::fprintf(stderr, "[screen %02d]%s\n", y + 1, row);
  }
  if (close_keys_typed) {
    uint32_t left = 0;
    con_pending_events(std_in, &left);
    std::fprintf(stderr, "[keys left: %u]\n", left);
  }
  std::fflush(stderr);
}

// What the entry point does, on the virtual console.
[[noreturn]] void child_run(const std::string& args, const std::string& keys) {
  main_thread = std::this_thread::get_id();
  os_set_sleep_hook(child_sleep);
  os_add_exit_hook(child_report);
  con_use_virtual();
  con_virtual_input(keys.data(), keys.size());
  static std::vector<std::string> words;
  static std::vector<char*> argv;
  words.clear();
  words.push_back("listsync");
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  os_set_args(static_cast<int>(words.size()), argv.data());
  std_handles_init();
  kbd_input_mode();
  kbd_processed_input();
  run_main();
  os_exit(99);
}

// ---- fixtures -------------------------------------------------------------------

// Empties the folder (making it when missing), leaving the folders that
// cannot go: on Windows a process's current folder cannot be removed, and a
// death test's parent sits in the test's folder while its child sets the
// test up again.
void empty_folder(const fs::path& dir) {
  fs::create_directories(dir);
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_directory(ignored)) empty_folder(entry.path());
    fs::remove(entry.path(), ignored);
  }
}

const char kItems[] =
    "; items of the test database\n"
    "0010,3,5,F4,64,a,b,c,03/05/2001,09:07,\"Alpha\"\n"
    "0020,17,200,F4,3E8,a,b,c,12/31/2010,23:59,\"Beta\"\n"
    "0030,1,1,F4,0,a,b,c,01/01/1999,00:00,\"Gamma\"\n"
    "0050,2,300,F4,A,a,b,c,06/15/2005,12:30,\"Echo\"\n"
    "0040,4,4,F4,B,a,b,c,13/01/2000,10:00,\"Delta\"\n"
    "0060,0,0,F4,1,a,b,c,06/15/2005,12:30,\"Old ~DEL\"\n";

const char kGroups[] =
    "; groups of the test database\n"
    "0100,4,7,F4,0,a,b,c,02/02/2002,02:02,\"Group One\"\n"
    "00C8,21,8,F4,0,a,b,c,03/03/2003,03:03,\"Group Two\"\n"
    "012C,5,9,F4,0,a,b,c,04/04/2004,04:04,\"Group Three\"\n";

const char kHead[] =
    "; entry list 4.20\n"
    "[Description]\n"
    "The test list.\n"
    ";;end of head\n";

class WholeRun : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    dir_ = fs::temp_directory_path() / ("listsync_run_" + tag) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    empty_folder(dir_);
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    write_file("BASE.inf", "");
    write_file("BASE.itm", kItems);
    write_file("BASE.grp", kGroups);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  // Runs the update as a child and returns listsync.out; err_matcher checks
  // the error channel.
  template <class M>
  std::string run(const std::string& args, const std::string& keys, const M& err_matcher,
                  int code = 0) {
    EXPECT_EXIT(child_run(args, keys), testing::ExitedWithCode(code), err_matcher);
    return read_file(dir_ / "listsync.out");
  }
  std::string run(const std::string& args, const std::string& keys) {
    return run(args, keys, testing::_);
  }

  fs::path dir_;
  fs::path old_dir_;
};

// The run report of a run without options, and its counter lines.
std::string report(const std::string& options, const std::array<int, 6>& c, int fallbacks = 0) {
  char buf[2048];
  std::string out = "; ---- listsync run report ----\n" + options + "; totals:\n";
  if (fallbacks != 0) {
    std::snprintf(buf, sizeof buf, ";   database dates replaced by 1 January 1980: %d\n",
                  fallbacks);
    out += buf;
  }
  std::snprintf(buf, sizeof buf,
                ";   items, empty names filled:   %d\n"
                ";   items, names changed:        %d\n"
                ";   items, new entries added:    %d\n"
                ";   groups, empty names filled:  %d\n"
                ";   groups, names changed:       %d\n"
                ";   groups, new entries added:   %d\n",
                c[0], c[1], c[2], c[3], c[4], c[5]);
  return out + buf;
}

std::string totals(const std::array<int, 6>& c, int fallbacks = 0) {
  char buf[2048];
  std::string out;
  if (fallbacks != 0) {
    std::snprintf(buf, sizeof buf, "Database dates replaced by 1 January 1980: %d\n", fallbacks);
    out += buf;
  }
  std::snprintf(buf, sizeof buf,
                "Items:  empty names filled %5d\n"
                "Items:  names changed      %5d\n"
                "Items:  new entries added  %5d\n"
                "Groups: empty names filled %5d\n"
                "Groups: names changed      %5d\n"
                "Groups: new entries added  %5d\n",
                c[0], c[1], c[2], c[3], c[4], c[5]);
  return test_channel::lines(out + buf);
}

const char kNoOption[] = "; no option: only names brought up to date\n";

// The output of the fixture, piece by piece, as the writer lays the lines
// out. The defaults are those of a run without options answering
// "113" "1" "2": Bravo becomes Beta, Delta is added and Echo declined, the
// empty group name is filled and Group Three added in braces.
struct Expected {
  std::string head = kHead;
  std::string alpha = "1 \"Alpha\"   9   9 L  , A,  1-Jan-1990 00:00          5 ; (1)\n";
  std::string bravo = "2 \"Beta\"   1   2    , ,  2-Feb-1992 02:02          7 ; (2)\n";
  std::string gamma =
      "3 \"Gamma, first of its kind\"   1   1    , ,  1-Jan-1999 00:00          0 ; (3)\n";
  std::string rest_of_items = "9 \"Not in the base\" 1 1 ,, 1-Jan-1999 00:00 0\n";
  std::string new_items =
      "; 2 new entries of the items offered by the reference database\n"
      "4 \"Delta\"   4   4    , ,  1-Jan-1980 10:00         11 ; (4)\n"
      "\n\n";
  std::string side = "; kept for the end (last)\n";
  std::string group_one =
      "100    \"The first {Group One}\"   1   2   1-Jan-2000 00:00  <1, 3>   <2, 1>   ; (100h)\n";
  std::string group_two = "C8    \"Group Two\"   0   0   3-Mar-2003 03:03  ; (C8h)\n";
  std::string new_groups =
      "; 1 new entry of the groups offered by the reference database\n"
      "12C    \"{Group Three}\"   9   5   4-Apr-2004 04:04  ; (12Ch)\n"
      "\n\n";
  std::string options = kNoOption;
  std::array<int, 6> counts = {0, 1, 1, 1, 0, 1};
  int fallbacks = 1;  // Delta's date

  std::string items() const { return "[Items]\n" + alpha + bravo + gamma + rest_of_items; }
  std::string groups() const { return ";;end of item\n[Groups]\n" + group_one + group_two; }
  std::string file() const {
    return crlf(head + items() + new_items + side + "\n\n" + groups() + new_groups +
                report(options, counts, fallbacks));
  }
  std::string err() const { return totals(counts, fallbacks); }
};

const char kFirstStretch[] =
    "[Items]\n"
    "1 \"Alpha\" 9 9 L, A, 1-Jan-1990 00:00 5\n"
    "2 \"Bravo\" 1 2 ,, 2-Feb-1992 02:02 7\n"
    "3 \"Gamma, first of its kind\" 1 1 ,, 1-Jan-1999 00:00 0\n"
    "; kept for the end (last)\n"
    "9 \"Not in the base\" 1 1 ,, 1-Jan-1999 00:00 0\n";

const char kSecondStretch[] =
    ";;end of item\n"
    "[Groups]\n"
    "100 \"The first {Group One}\" 1 2 1-Jan-2000 00:00 <1, 3> <2, 1>\n"
    "C8 \"\" 0 0 3-Mar-2003 03:03\n";

const std::string kList = std::string(kHead) + kFirstStretch + kSecondStretch;

TEST_F(WholeRun, WithoutOptionsOnlyNamesChange) {
  write_file("list.lst", kList);
  Expected e;
  EXPECT_EQ(run("BASE list.lst", "113" "1" "2", HasSubstr(e.err())), e.file());
}

TEST_F(WholeRun, EachOptionRefreshesItsFields) {
  write_file("list.lst", kList);
  struct Case {
    const char* option;
    const char* alpha;
    const char* bravo;
    const char* group_one;
    const char* group_two;
    const char* report;
  };
  const Case cases[] = {
      {"--GRADE", "1 \"Alpha\"   9   3 L  , A,  1-Jan-1990 00:00          5 ; (1)\n",
       "2 \"Beta\"   1 101    , ,  2-Feb-1992 02:02          7 ; (2)\n",
       "100    \"The first {Group One}\"   1   4   1-Jan-2000 00:00  <1, 3>   <2, 1>   ; (100h)\n",
       "C8    \"Group Two\"   0 105   3-Mar-2003 03:03  ; (C8h)\n",
       "; --GRADE: grades taken from the database\n"},
      {"--level", "1 \"Alpha\"   5   9 L  , A,  1-Jan-1990 00:00          5 ; (1)\n",
       "2 \"Beta\" 200   2    , ,  2-Feb-1992 02:02          7 ; (2)\n",
       "100    \"The first {Group One}\"   7   2   1-Jan-2000 00:00  <1, 3>   <2, 1>   ; (100h)\n",
       "C8    \"Group Two\"   8   0   3-Mar-2003 03:03  ; (C8h)\n",
       "; --LEVEL: levels taken from the database\n"},
      {"--Stamp", "1 \"Alpha\"   9   9 L  , A,  5-Mar-2001 09:07          5 ; (1)\n",
       "2 \"Beta\"   1   2    , , 31-Dec-2010 23:59          7 ; (2)\n",
       "100    \"The first {Group One}\"   1   2   2-Feb-2002 02:02  <1, 3>   <2, 1>   ; (100h)\n",
       "C8    \"Group Two\"   0   0   3-Mar-2003 03:03  ; (C8h)\n",
       "; --STAMP: dates and times taken from the database\n"},
      {"--AMOUNT", "1 \"Alpha\"   9   9 L  , A,  1-Jan-1990 00:00        100 ; (1)\n",
       "2 \"Beta\"   1   2    , ,  2-Feb-1992 02:02       1000 ; (2)\n",
       "100    \"The first {Group One}\"   1   2   1-Jan-2000 00:00  <1, 3>   <2, 1>   ; (100h)\n",
       "C8    \"Group Two\"   0   0   3-Mar-2003 03:03  ; (C8h)\n",
       "; --AMOUNT: amounts taken from the database\n"},
      {"--ALL", "1 \"Alpha\"   5   3 L  , A,  5-Mar-2001 09:07        100 ; (1)\n",
       "2 \"Beta\" 200 101    , , 31-Dec-2010 23:59       1000 ; (2)\n",
       "100    \"The first {Group One}\"   7   4   2-Feb-2002 02:02  <1, 3>   <2, 1>   ; (100h)\n",
       "C8    \"Group Two\"   8 105   3-Mar-2003 03:03  ; (C8h)\n",
       "; --GRADE: grades taken from the database\n"
       "; --LEVEL: levels taken from the database\n"
       "; --STAMP: dates and times taken from the database\n"
       "; --AMOUNT: amounts taken from the database\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Expected e;
    e.alpha = c.alpha;
    e.bravo = c.bravo;
    e.group_one = c.group_one;
    e.group_two = c.group_two;
    e.options = c.report;
    EXPECT_EQ(run(std::string(c.option) + " BASE list.lst", "113" "1" "2", HasSubstr(e.err())),
              e.file());
  }
}

TEST_F(WholeRun, AdmitAddsTheExcludedEntry) {
  write_file("list.lst", kList);
  Expected e;
  e.new_items =
      "; 3 new entries of the items offered by the reference database\n"
      "4 \"Delta\"   4   4    , ,  1-Jan-1980 10:00         11 ; (4)\n"
      "6 \"Old ~DEL\"   0   0    , , 15-Jun-2005 12:30          1 ; (6)\n"
      "\n\n";
  e.options = "; --GRADE: grades taken from the database\n"
              "; --ADMIT: every numbered database line admitted\n";
  e.alpha = "1 \"Alpha\"   9   3 L  , A,  1-Jan-1990 00:00          5 ; (1)\n";
  e.bravo = "2 \"Beta\"   1 101    , ,  2-Feb-1992 02:02          7 ; (2)\n";
  e.group_one =
      "100    \"The first {Group One}\"   1   4   1-Jan-2000 00:00  <1, 3>   <2, 1>   ; (100h)\n";
  e.group_two = "C8    \"Group Two\"   0 105   3-Mar-2003 03:03  ; (C8h)\n";
  e.counts[2] = 2;
  EXPECT_EQ(run("BASE --admit list.lst --grade", "1131" "1" "2", HasSubstr(e.err())), e.file());
}

// The heading counts the entries offered, which stays true when the user
// declines them all: nothing but the heading and the closing text is written.
TEST_F(WholeRun, DecliningEveryNewEntryLeavesATruthfulHeading) {
  write_file("list.lst", kList);
  Expected e;
  e.new_items = "; 2 new entries of the items offered by the reference database\n\n\n";
  e.counts[2] = 0;
  EXPECT_EQ(run("BASE list.lst", "133" "1" "2", HasSubstr(e.err())), e.file());
}

TEST_F(WholeRun, ListWithoutHeadEndMarkerIsAllHead) {
  const std::string list = std::string("; entry list 4.20\n") + kFirstStretch;
  write_file("list.lst", list);
  Expected e;
  // Every database entry is new: Alpha, Beta, Gamma and Delta are taken, Echo
  // declined; all three groups are taken.
  const std::string out = run("BASE list.lst", "11113" "111",
                              HasSubstr(totals({0, 0, 4, 0, 0, 3}, 1)));
  EXPECT_EQ(out, crlf(list +
                      "; 5 new entries of the items offered by the reference database\n"
                      "1 \"Alpha\"   5   3    , ,  5-Mar-2001 09:07        100 ; (1)\n"
                      "2 \"Beta\" 200 101    , , 31-Dec-2010 23:59       1000 ; (2)\n"
                      "3 \"Gamma\"   1   1    , ,  1-Jan-1999 00:00          0 ; (3)\n"
                      "4 \"Delta\"   4   4    , ,  1-Jan-1980 10:00         11 ; (4)\n"
                      "\n\n"
                      "\n\n"
                      "; 3 new entries of the groups offered by the reference database\n"
                      "C8    \"Group Two\"   8 105   3-Mar-2003 03:03  ; (C8h)\n"
                      "100    \"Group One\"   7   4   2-Feb-2002 02:02  ; (100h)\n"
                      "12C    \"Group Three\"   9   5   4-Apr-2004 04:04  ; (12Ch)\n"
                      "\n\n" +
                      report(kNoOption, {0, 0, 4, 0, 0, 3}, 1)));
}

TEST_F(WholeRun, ListWithoutFirstPassEndLeavesTheGroupsToTheFirstPass) {
  std::string second = kSecondStretch;
  second.erase(0, std::string(";;end of item\n").size());
  write_file("list.lst", std::string(kHead) + kFirstStretch + second);
  Expected e;
  // The group lines are read as items that the database lacks: unchanged.
  // All groups are new, in ascending order (C8 before 100).
  e.rest_of_items += second;
  e.new_groups =
      "; 3 new entries of the groups offered by the reference database\n"
      "C8    \"Group Two\"   8 105   3-Mar-2003 03:03  ; (C8h)\n"
      "100    \"{Group One}\"   7   4   2-Feb-2002 02:02  ; (100h)\n"
      "12C    \"Group Three\"   9   5   4-Apr-2004 04:04  ; (12Ch)\n"
      "\n\n";
  e.counts = {0, 1, 1, 0, 0, 3};
  const std::string out = run("BASE list.lst", "113" "121", HasSubstr(e.err()));
  EXPECT_EQ(out, crlf(e.head + e.items() + e.new_items + e.side + "\n\n" + e.new_groups +
                      report(kNoOption, e.counts, 1)));
}

TEST_F(WholeRun, EndTextStopsTheUpdatePassButNotTheCount) {
  // The end text line ends the first update pass; the counting pass goes on
  // to the marker and counts the Gamma line behind it. Gamma is then left
  // pending and comes back as a new entry.
  write_file("list.lst", std::string(kHead) + "[Items]\n" +
                             "1 \"Alpha\" 9 9 L, A, 1-Jan-1990 00:00 5\n"
                             ";;! here the groups begin\n"
                             "3 \"Gamma\" 1 1 ,, 1-Jan-1999 00:00 0\n"
                             ";;end of item\n");
  const std::string out = run("BASE list.lst", "1113" "111",
                              HasSubstr(progress_row("    1 of     2 entries")));
  EXPECT_THAT(out, HasSubstr(crlf("1 \"Alpha\"   9   9 L  , A,  1-Jan-1990 00:00          5 ; (1)\n"
                                  "; 4 new entries of the items offered by the reference database\n"
                                  "2 \"Beta\"")));
  // The second pass reads the end text line first and copies the rest.
  EXPECT_THAT(out, HasSubstr(crlf("\n\n\n\n;;! here the groups begin\n"
                                  "3 \"Gamma\" 1 1 ,, 1-Jan-1999 00:00 0\n;;end of item\n")));
}

TEST_F(WholeRun, SecondLineOfAnEntryStaysUnchanged) {
  const std::string twice = "1 \"Alpha again\" 1 1 ,, 1-Jan-1999 00:00 0\n";
  std::string first = kFirstStretch;
  first += twice;
  write_file("list.lst", std::string(kHead) + first + kSecondStretch);
  Expected e;
  e.rest_of_items += twice;
  // Four pending lines counted, three rewritten.
  EXPECT_EQ(run("BASE list.lst", "113" "1" "2",
                AllOf(HasSubstr(e.err()),
                      HasSubstr(progress_row("    3 of     4 entries")))),
            e.file());
}

TEST_F(WholeRun, SetAsideAndSkipMarkerLinesFollowTheNewEntries) {
  std::string first = kFirstStretch;
  first += "5 \"Echo, moved\" 1 1 ,, 1-Jan-1999 00:00 0 @@last@@\n"
           "; a second note (last)\n";
  write_file("list.lst", std::string(kHead) + first + kSecondStretch);
  Expected e;
  e.side += "5 \"Echo, moved\" 1 1 ,, 1-Jan-1999 00:00 0 @@last@@\n"
            "; a second note (last)\n";
  // The moved Echo line is not rewritten, so Echo is still offered (and
  // declined) as a new entry.
  EXPECT_EQ(run("BASE list.lst", "113" "1" "2", HasSubstr(e.err())), e.file());
}

// The list with a fourth item, Dora, which the database names Delta: then
// the only new entry of the items is Echo, which is taken.
Expected list_with_dora() {
  std::string first = kFirstStretch;
  first += "4 \"Dora\" 1 1 ,, 1-Jan-1999 00:00 0\n";
  write_file("list.lst", std::string(kHead) + first + kSecondStretch);
  Expected e;
  e.new_items =
      "; 1 new entry of the items offered by the reference database\n"
      "5 \"Echo\"  44   2    , , 15-Jun-2005 12:30         10 ; (5)\n"
      "\n\n";
  return e;
}

TEST_F(WholeRun, RememberedAnswerHoldsUntilStagePause) {
  Expected e = list_with_dora();
  // W: {Beta} now and {Delta} for Dora without a question; the new entry
  // Echo is asked again and taken.
  e.bravo = "2 \"{Beta}\"   1   2    , ,  2-Feb-1992 02:02          7 ; (2)\n";
  e.rest_of_items += "4 \"{Delta}\"   1   1    , ,  1-Jan-1999 00:00          0 ; (4)\n";
  e.counts[1] = 2;
  e.fallbacks = 1;  // Delta, now loaded by the update pass
  EXPECT_EQ(run("BASE list.lst", "w" "1" "1" "2", HasSubstr(e.err())), e.file());
}

// ---- taking a decision back ------------------------------------------------------

// The decision lines of the run's log (behind its first line, without the
// end line), each without its line end.
std::vector<std::string> decision_lines() {
  std::vector<std::string> lines;
  std::istringstream in(read_file("listsync.log"));
  std::string line;
  std::getline(in, line);  // the run line
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("items\t", 0) == 0 || line.rfind("groups\t", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// U after a digit asks the question again and writes the other answer; the
// output and the log hold only what stands. The run goes through what was
// decided again without its pauses: the question brought back is asked
// without its quarter of a second.
TEST_F(WholeRun, TakingADigitBackAsksAgainAndOnlyTheNewAnswerStands) {
  write_file("list.lst", kList);
  Expected e;
  e.bravo = "2 \"Bravo\"   1   2    , ,  2-Feb-1992 02:02          7 ; (2)\n";
  e.counts[1] = 0;
  const struct {
    const char* label;
    const char* keys;
    int pauses;
  } cases[] = {
      {"U at the next question", "1" "U" "3" "13" "1" "2", 5 + 1},
      {"Backspace at the next question", "1" "\x7f" "3" "13" "1" "2", 5 + 1},
      // Back two questions; one more U at the first question is refused,
      // and the question is asked again after its pause.
      {"U twice, and a third at the first question", "1" "1" "U" "U" "U" "3" "13" "1" "2",
       5 + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove("listsync.log");
    EXPECT_EQ(run("BASE list.lst", c.keys,
                  AllOf(HasSubstr(e.err()),
                        HasSubstr("[question pauses]" + std::to_string(c.pauses) +
                                  test_channel::lines("\n")))),
              e.file());
    EXPECT_EQ(decision_lines(),
              (std::vector<std::string>{
                  "items\tupdate\t0002\t\"Bravo\"\t\"Beta\"\t3\ttyped\t\"Bravo\"",
                  "items\tnew\t0004\t\"\"\t\"Delta\"\t1\ttyped\t\"Delta\"",
                  "items\tnew\t0005\t\"\"\t\"Echo\"\t3\ttyped\t\"\"",
                  "groups\tupdate\t00C8\t\"\"\t\"Group Two\"\t1\ttyped\t\"Group Two\"",
                  "groups\tnew\t012C\t\"\"\t\"Group Three\"\t2\ttyped\t\"{Group Three}\""}));
  }
}

// U after Q (an automatic answer of the stage) brings back the question at
// which Q was pressed, with the names as they stood: the entries that Q
// answered are asked again.
TEST_F(WholeRun, TakingAnAutomaticAnswerBackBringsBackItsQuestion) {
  Expected e = list_with_dora();
  e.bravo = "2 \"Bravo\"   1   2    , ,  2-Feb-1992 02:02          7 ; (2)\n";
  e.rest_of_items += "4 \"Dora\"   1   1    , ,  1-Jan-1999 00:00          0 ; (4)\n";
  e.counts[1] = 0;
  // Q at Bravo answers Dora too; U at the new entry Echo goes back to Bravo.
  EXPECT_EQ(run("BASE list.lst", "q" "U" "3" "3" "1" "1" "2", HasSubstr(e.err())), e.file());
  const std::vector<std::string> log = decision_lines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "items\tupdate\t0002\t\"Bravo\"\t\"Beta\"\t3\ttyped\t\"Bravo\"");
  EXPECT_EQ(log[1], "items\tupdate\t0004\t\"Dora\"\t\"Delta\"\t3\ttyped\t\"Dora\"");
}

// The end of the run as the screen shows it when the error channel goes
// elsewhere (here the in-memory console, which shows nothing written to a
// handle): the totals from row 5, then the key prompt.
TEST_F(WholeRun, TheTotalsAndTheKeyPromptStandOnTheScreen) {
  write_file("list.lst", kList);
  run("BASE list.lst", "113" "1" "2",
      AllOf(HasSubstr("[screen 05]Database dates replaced by 1 January 1980: 1   "),
            HasSubstr("[screen 11]Groups: new entries added      1   "),
            HasSubstr("[screen 12]The updated list and the run report are in listsync.out; the "
                      "list file " + list_given() + " " + test_channel::lines("\n")),
            HasSubstr("[screen 13]is unchanged.   "),
            HasSubstr("[screen 15]Press a key to end listsync.   ")));
}

TEST_F(WholeRun, ChoiceTwelveKeepsTheListNamesOfThePass) {
  Expected e = list_with_dora();
  e.bravo = "2 \"Bravo\"   1   2    , ,  2-Feb-1992 02:02          7 ; (2)\n";
  e.rest_of_items += "4 \"Dora\"   1   1    , ,  1-Jan-1999 00:00          0 ; (4)\n";
  e.counts[1] = 0;
  // The groups start asking again: the empty name is filled.
  EXPECT_EQ(run("BASE list.lst", "k" "1" "1" "2", HasSubstr(e.err())), e.file());
}

// With a screen that shows UTF-8 (a UTF-8 locale) and with one that does
// not (the C locale): a long UTF-8 list name is cut to 70 characters (not
// bytes), so the output stays UTF-8; names that need no cut, UTF-8 or
// Latin-1, are written back byte for byte; the database's UTF-8 name of a
// new entry reaches the output whole; and both runs write the same bytes.
TEST_F(WholeRun, Utf8NamesKeepTheirCharactersWholeUnderAnyLocale) {
  using test_chars::times;
  const std::string ae = "\xC3\xA4";
  write_file("BASE.itm",
             "0010,1,1,F4,0,a,b,c,01/01/1999,00:00,\"x\"\n"
             "0020,1,1,F4,0,a,b,c,01/01/1999,00:00,\"Gr\xC3\xB6\xC3\x9F" "e\"\n"
             "0030,1,1,F4,0,a,b,c,01/01/1999,00:00,\"M\xFCller\"\n"
             "0040,1,1,F4,0,a,b,c,01/01/1999,00:00,\"H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL\"\n");
  write_file("BASE.grp", "; no groups\n");
  write_file("list.lst", std::string(kHead) +
                             "[Items]\n"
                             "1 \"x" + times(ae.c_str(), 80) + "\" 1 1 ,, 1-Jan-1999 00:00 0\n"
                             "2 \"Gr\xC3\xB6\xC3\x9F" "e, the big one\" 1 1 ,, 1-Jan-1999 00:00 0\n"
                             "3 \"M\xFCller\" 1 1 ,, 1-Jan-1999 00:00 0\n"
                             ";;end of item\n");
  // Valid UTF-8 but for the one Latin-1 name, and the same whatever the
  // screen shows.
  const std::string expected = crlf(
      std::string(kHead) + "[Items]\n"
      "1 \"x" + times(ae.c_str(), 69) + "\"   1   1    , ,  1-Jan-1999 00:00          0 ; (1)\n"
      "2 \"Gr\xC3\xB6\xC3\x9F" "e, the big one\"   1   1    , ,  1-Jan-1999 00:00          0 ; (2)\n"
      "3 \"M\xFCller\"   1   1    , ,  1-Jan-1999 00:00          0 ; (3)\n"
      "; 1 new entry of the items offered by the reference database\n"
      "4 \"H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL\"   1   1    , ,  1-Jan-1999 00:00          0 ; (4)\n"
      "\n\n\n\n;;end of item\n" +
      report("; no option: only names brought up to date\n", {0, 0, 1, 0, 0, 0}));
  // Each run in a folder of its own, checked without an assertion that
  // ends the test: the child of the second run runs the first one's checks
  // again (on an emptied folder) before it reaches its own run.
  for (const bool screen : {true, false}) {
    SCOPED_TRACE(screen ? "a screen that shows UTF-8" : "a screen of code page 437");
    const fs::path folder = dir_ / (screen ? "utf8-screen" : "code-page-screen");
    fs::create_directory(folder);
    for (const char* input : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"}) {
      fs::copy_file(dir_ / input, folder / input, fs::copy_options::overwrite_existing);
    }
    EXPECT_EXIT(
        {
          fs::current_path(folder);
          utf8_screen = screen;
          child_run("BASE list.lst", "1");
        },
        testing::ExitedWithCode(0), testing::_);
    EXPECT_EQ(read_file(folder / "listsync.out"), expected);
  }
}

// The keys typed while the run is still at work are passed over before the
// final wait, but a key typed while its closing pause and the totals show
// is taken by the wait, and the keys behind it stay unread for whatever
// reads the keyboard next (the shell); had the wait passed that key over
// too, it would have waited for the first key of the user's next command.
TEST_F(WholeRun, AKeyTypedWhileTheTotalsComeUpEndsTheFinalWait) {
  write_file("list.lst", kList);
  Expected e;
  EXPECT_EXIT(
      {
        keys_at_close = "0x";
        child_run("BASE list.lst", "113" "1" "2");
      },
      testing::ExitedWithCode(0),
      AllOf(HasSubstr(e.err()), HasSubstr("[keys left: 1]")));
  EXPECT_EQ(read_file(dir_ / "listsync.out"), e.file());
}

TEST_F(WholeRun, FatalDatabaseLineKeepsWhatTheOutputHeld) {
  std::string groups = kGroups;
  groups.replace(groups.find("0100,4,"), 7, "0100,64,");
  write_file("BASE.grp", groups);
  write_file("list.lst", kList);
  Expected e;
  const std::string out =
      run("BASE list.lst", "113",
          HasSubstr(test_channel::lines(
              "\nlistsync: error in the groups reference file at entry 0100\n"
              "the grade (word 2) is not a number from 0 to 63\n")),
          1);
  EXPECT_EQ(out, crlf(e.head + e.items() + e.new_items + e.side + "\n\n" +
                      ";;end of item\n[Groups]\n"
                      "\n; *** listsync stopped at list line 13 (an error in the reference "
                      "database): this file is incomplete ***\n"));
}

// Lines longer than the line buffer (8,191 characters) reach the output
// whole in every copy path: a comment whose rest would read as entry 2, a
// line that starts with a number the database lacks, an entry line with a
// long quoted name of an entry that the database does not hold, and a
// set-aside line (judged by its first 8,191 characters); none of them moves
// a counter or takes an entry, and only a pending entry's line is refused
// for its length (below).
TEST_F(WholeRun, LongLinesAreCopiedWhole) {
  const std::string phantom =
      "; " + std::string(8189, 'a') + "2 \"Phantom\" 1 1 ,, 1-Jan-1999 00:00 0";
  const std::string numbered = "9 " + std::string(9000, 'y');
  const std::string quoted = "8 \"" + std::string(9000, 'q') + "\" 1 1 ,, 1-Jan-1999 00:00 0";
  const std::string aside = "; (last) " + std::string(8500, 'z');
  std::string first = kFirstStretch;
  first.replace(first.find("2 \"Bravo\""), 0,
                phantom + "\n" + numbered + "\n" + quoted + "\n");
  first += aside + "\n";
  write_file("list.lst", std::string(kHead) + first + kSecondStretch);
  Expected e;
  e.alpha += phantom + "\n" + numbered + "\n" + quoted + "\n";
  e.side += aside + "\n";
  // The numbered line has no name: it looks like item 9 but is none.
  const std::string note = "line 8 looks like an entry of the items but was not read as one";
  EXPECT_EQ(run("BASE list.lst", "113" "1" "2",
                HasSubstr(e.err() + test_channel::lines("Note: " + note + ".\n"))),
            e.file() + crlf(";   note: " + note + "\n"));
}

// A pending entry's line that the buffer cannot hold whole is not rewritten
// in part: the run stops, naming the line and its length.
TEST_F(WholeRun, EntryLineLongerThanTheBufferStopsTheRun) {
  std::string first = kFirstStretch;
  const std::string bravo = "2 \"Bravo\" 1 2 ,, 2-Feb-1992 02:02 7";
  first.replace(first.find(bravo), bravo.size(), bravo + std::string(9000, ' '));
  write_file("list.lst", std::string(kHead) + first + kSecondStretch);
  Expected e;
  const std::string out = run("BASE list.lst", "113",
                              HasSubstr(test_channel::lines("\nLine 7 is 9035 characters long; "
                                                            "an entry line holds at most 8191\n")),
                              1);
  EXPECT_EQ(out, crlf(e.head + "[Items]\n" + e.alpha +
                      "\n; *** listsync stopped at list line 7 (an error in the list file): "
                      "this file is incomplete ***\n"));
}

}  // namespace

namespace {

// The program itself on the bundled example, as a new process without a
// controlling terminal (it draws on its in-memory console), answering the
// six questions from standard input: Screwdriver set for Screwdrivers, keep
// Drill, add Screws 4x40, decline the Spirit level, fill the empty group
// name, add the Workshop kit in braces.
TEST(ExampleRun, AnswersFromStandardInputUpdateTheBundledList) {
  ASSERT_TRUE(test_program::built());
  std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
  const fs::path dir = fs::temp_directory_path() / ("listsync_example_" + tag);
  fs::remove_all(dir);
  fs::create_directories(dir / "run");
  for (const char* name : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"}) {
    fs::copy_file(fs::path(LISTSYNC_SOURCE_DIR) / "examples" / name, dir / "run" / name);
  }
  write_file(dir / "keys", "131312");
  test_launch::Start s;
  s.args = {"BASE", "list.lst"};
  s.dir = dir / "run";
  s.input = test_launch::Channel::file;
  s.input_file = dir / "keys";
  s.error = test_launch::Channel::file;
  s.error_file = dir / "err";
  EXPECT_EQ(test_launch::run(s), 0);
  const std::string err = read_file(dir / "err");
  EXPECT_THAT(err, HasSubstr(totals({0, 1, 1, 1, 0, 1})));
  const std::string out = read_file(dir / "run" / "listsync.out");
  EXPECT_THAT(out, HasSubstr(crlf(
                       "2 \"Screwdriver set\"  40 101    , , 31-Dec-2008 23:59       1000 ; (2)\n"
                       "3 \"Nails 40 mm, galvanised\"   7   1 T  , , 15-Jan-2004 08:30        100 ; (3)\n"
                       "5 \"Drill\"   3   5 P  , ,  1-Jul-2007 12:00       9000 ; (5)\n")));
  EXPECT_THAT(out, HasSubstr(crlf("; 2 new entries of the items offered by the reference database\n"
                                  "4 \"Screws 4x40\"   7   2    , , 15-Jan-2004 08:30        200 ; (4)\n"
                                  "\n\n; this note moves behind the new items (last)\n\n\n"
                                  ";;end of item\n")));
  EXPECT_THAT(out, HasSubstr(crlf("200    \"Fixing kit\"   3   6   1-Apr-2007 11:00  <4, 100>   ; (200h)\n"
                                  "; 1 new entry of the groups offered by the reference database\n"
                                  "300    \"{Workshop kit}\"   4   7   1-May-2008 12:00  ; (300h)\n")));
  EXPECT_THAT(out, HasSubstr(crlf(report(kNoOption, {0, 1, 1, 1, 0, 1}))));
  EXPECT_FALSE(fs::exists(dir / "run" / "listsync.tmp"));
  fs::remove_all(dir);
}

}  // namespace
