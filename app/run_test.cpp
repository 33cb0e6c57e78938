// Whole runs of the update in-process: each run is a death test whose child
// runs run_main in a temporary folder, on the virtual console with scripted
// keys and instant sleeps; the parent then compares listsync.out byte for
// byte and the error channel with the totals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "runtime/format.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  }
}

void child_report() {
  for (const std::string& row : progress_rows) std::fprintf(stderr, "[row4]%s\n", row.c_str());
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
    "100 \"The first {Group One}\" 1 2 2-Feb-2002 02:02 <1, 3> <2, 1>\n"
    "C8 \"\" 0 0 3-Mar-2003 03:03\n";

class WholeRun : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    dir_ = fs::temp_directory_path() / ("listsync_run_" + tag) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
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
std::string report(const std::string& options, const int (&c)[6], int fallbacks = 0) {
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

std::string totals(const int (&c)[6], int fallbacks = 0) {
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
  return crlf(out + buf);
}

const char kNoOption[] = "; no option: only names brought up to date\n";

// The list lines as the writer lays them out.
const char kAlphaKept[] = "1 \"Alpha\"   9   9 L  , A,  1-Jan-1990 00:00          5 ; (1)\n";
const char kGammaKept[] =
    "3 \"Gamma, first of its kind\"   1   1    , ,  1-Jan-1999 00:00          0 ; (3)\n";
const char kNotInBase[] = "9 \"Not in the base\" 1 1 ,, 1-Jan-1999 00:00 0\n";
const char kGroupOneKept[] =
    "100    \"The first {Group One}\"   1   2   2-Feb-2002 02:02  <1, 3>   <2, 1>   ; (100h)\n";
const char kDelta[] = "4 \"Delta\"   4   4    , ,  1-Jan-1980 10:00         11 ; (4)\n";
const char kEcho[] = "5 \"Echo\"  44   2    , , 15-Jun-2005 12:30         10 ; (5)\n";
const char kGroupThree[] = "12C    \"{Group Three}\"   9   5   4-Apr-2004 04:04  ; (12Ch)\n";

TEST_F(WholeRun, WithoutOptionsOnlyNamesChange) {
  write_file("list.lst", std::string(kHead) + kFirstStretch + kSecondStretch);
  // Bravo becomes Beta; Delta is added, Echo declined; the empty group name
  // is filled; Group Three is added braced.
  const int counts[6] = {0, 1, 1, 1, 0, 1};
  std::string out = run("BASE list.lst", "113" "1" "2", HasSubstr(totals(counts, 1)));
  EXPECT_EQ(out, crlf(std::string(kHead) + "[Items]\n" + kAlphaKept +
                      "2 \"Beta\"   1   2    , ,  2-Feb-1992 02:02          7 ; (2)\n" +
                      kGammaKept + kNotInBase +
                      "; 2 new entries of the items from the reference database\n" + kDelta + "\n\n" +
                      "; kept for the end (last)\n\n\n" + ";;end of item\n[Groups]\n" +
                      kGroupOneKept + "C8    \"Group Two\"   0   0   3-Mar-2003 03:03  ; (C8h)\n" +
                      "; 1 new entry of the groups from the reference database\n" + kGroupThree + "\n\n" +
                      report(kNoOption, counts, 1)));
}

}  // namespace
