#include "app/new_entries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/refdb.h"
#include "app/run_files.h"
#include "app/run_state.h"
#include "console/screen.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "test/channel.h"

namespace {

namespace fs = std::filesystem;

// The output file and the error channel of the summary, as files of a
// temporary folder.
class Summary : public testing::Test {
 protected:
  void SetUp() override {
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    dir_ = fs::temp_directory_path() / ("listsync_summary_" + tag) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    ASSERT_EQ(os_create((dir_ / "out").string().c_str(), &run_files.output), 0);
    write_stream_attach(&output_stream, run_files.output);
    ASSERT_EQ(os_create((dir_ / "err").string().c_str(), &err_), 0);
    saved_err_ = std_err;
    std_err = err_;
    run_counters = RunCounters{};
    stamp_fallbacks = 0;
    run_options = RunOptions{};
    text_copy(list_given_name, "lists/tools.lst");
  }
  void TearDown() override {
    std_err = saved_err_;
    os_close(err_);
    write_stream_detach(&output_stream);
    os_close(run_files.output);
    run_files.output = kNoHandle;
    run_options = RunOptions{};
    stamp_fallbacks = 0;
    fs::remove_all(dir_);
  }
  // What the summary wrote, read through the test's own handles: the files
  // are held without sharing, so no second handle may read them meanwhile.
  static std::string written(Handle h) {
    std::string bytes;
    os_seek(h, 0);
    char block[4096];
    for (size_t n; (n = os_read(h, block, sizeof block)) > 0;) bytes.append(block, n);
    return bytes;
  }
  std::string out() {
    write_stream_flush(&output_stream);
    return written(run_files.output);
  }
  std::string err() { return written(err_); }

  fs::path dir_;
  Handle err_ = kNoHandle;
  Handle saved_err_ = kNoHandle;
};

// The last line of the totals: where the result is, and that the list file
// (by the name the command line gave) is as it was.
const char kWhereTheResultIs[] =
    "The updated list and the run report are in listsync.out; the list file lists/tools.lst is "
    "unchanged.\n";

TEST_F(Summary, TotalsAndReportCarryTheSameCountersOfBothBlocks) {
  counters_select(1);
  counters->names_changed = 65535;
  ++counters->names_changed;  // 16 bits: wraps to 0
  counters->entries_added = 7;
  counters_select(0);
  counters->names_filled = 3;
  counters->names_changed = 65535;
  run_summary();
  EXPECT_EQ(err(), test_channel::lines("Items:  empty names filled     3\n"
                                       "Items:  names changed      65535\n"
                                       "Items:  new entries added      0\n"
                                       "Groups: empty names filled     0\n"
                                       "Groups: names changed          0\n"
                                       "Groups: new entries added      7\n" +
                                       std::string(kWhereTheResultIs)));
  EXPECT_EQ(out(),
            "; ---- listsync run report ----\r\n"
            "; no option: only names brought up to date\r\n"
            "; totals:\r\n"
            ";   items, empty names filled:   3\r\n"
            ";   items, names changed:        65535\r\n"
            ";   items, new entries added:    0\r\n"
            ";   groups, empty names filled:  0\r\n"
            ";   groups, names changed:       0\r\n"
            ";   groups, new entries added:   7\r\n");
}

TEST_F(Summary, OptionLinesAndTheFallbackLineOnlyWhenSet) {
  run_options = RunOptions{true, true, true, true, true};
  stamp_fallbacks = 2;
  run_summary();
  EXPECT_THAT(err(), testing::StartsWith(
                         test_channel::lines("Database dates replaced by 1 January 1980: 2\n"
                                             "Items:  empty names filled     0\n")));
  EXPECT_THAT(out(), testing::StartsWith("; ---- listsync run report ----\r\n"
                        "; --GRADE: grades taken from the database\r\n"
                        "; --LEVEL: levels taken from the database\r\n"
                        "; --STAMP: dates and times taken from the database\r\n"
                        "; --AMOUNT: amounts taken from the database\r\n"
                        "; --ADMIT: every numbered database line admitted\r\n"
                        "; totals:\r\n"
                        ";   database dates replaced by 1 January 1980: 2\r\n"
                        ";   items, empty names filled:   0\r\n"));
}

// The lines that look like entries but were not read as ones are named in
// both the totals and the report: the first few line numbers and how many
// there are beyond them; a pass without any adds no line.
TEST_F(Summary, EntryLikeLinesAreNamedInTheTotalsAndTheReport) {
  const struct {
    std::vector<uint32_t> lines;
    const char* sentence;  // for the items; "" for none
  } cases[] = {
      {{}, ""},
      {{7}, "line 7 looks like an entry of the items but was not read as one"},
      {{7, 9}, "lines 7 and 9 look like entries of the items but were not read as ones"},
      {{7, 9, 12, 15, 20},
       "lines 7, 9, 12, 15 and 20 look like entries of the items but were not read as ones"},
      {{7, 9, 12, 15, 20, 21, 70000},
       "lines 7, 9, 12, 15, 20 and 2 more look like entries of the items but were not read as "
       "ones"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    run_counters = RunCounters{};
    counters_select(0);
    for (uint32_t line : c.lines) entry_like_count(line);
    counters_select(1);
    entry_like_count(3);
    os_seek(run_files.output, 0);
    os_seek(err_, 0);
    run_summary();
    const std::string items = c.sentence;
    const std::string groups = "line 3 looks like an entry of the groups but was not read as one";
    const std::string err_tail =
        test_channel::lines((items.empty() ? "" : "Note: " + items + ".\n") + "Note: " + groups +
                            ".\n" + kWhereTheResultIs);
    const std::string out_tail = (items.empty() ? "" : ";   note: " + items + "\r\n") +
                                 ";   note: " + groups + "\r\n";
    EXPECT_THAT(err(), testing::EndsWith(test_channel::lines("Groups: new entries added      0\n") +
                                         err_tail));
    EXPECT_THAT(out(), testing::EndsWith(";   groups, new entries added:   0\r\n" + out_tail));
  }
}

// When the error channel does not show on the screen (here the in-memory
// console, which shows nothing written to a handle), the totals stand in
// the work area too, from row 5, a line too long for a row going on in the
// next.
TEST_F(Summary, TheTotalsStandOnTheScreenWhenTheErrorChannelGoesElsewhere) {
  con_use_virtual();
  scr_setup(0, 25, 80);
  counters_select(0);
  counters->names_changed = 2;
  run_summary();
  const std::string where(kWhereTheResultIs, sizeof kWhereTheResultIs - 2);  // without "\n"
  const std::vector<std::string> rows = {
      "Items:  empty names filled     0", "Items:  names changed          2",
      "Items:  new entries added      0", "Groups: empty names filled     0",
      "Groups: names changed          0", "Groups: new entries added      0",
      where.substr(0, 80),                where.substr(80),
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    char row[512];
    con_virtual_row(static_cast<int>(i) + 4, row, sizeof row);
    std::string expected = rows[i];
    expected.resize(80, ' ');
    EXPECT_EQ(row, expected);
  }
  scr_shutdown();
}

TEST_F(Summary, NoPendingEntryWritesNothingAndShowsTheMessage) {
  static std::thread::id main_thread;
  static int slept;
  main_thread = std::this_thread::get_id();
  slept = 0;
  os_set_sleep_hook([](int ms) {
    if (std::this_thread::get_id() == main_thread) {
      if (ms > 1) slept += ms;  // a 1 ms wait is the screen lock's, not a pause
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  con_use_virtual();
  scr_setup(0, 25, 80);
  mem_fill(pending_set, sizeof pending_set, 0);
  bits_put(pending_set, 0, 1);  // entry 0 is never added
  group_pass = true;
  new_entries_add();
  const int slept_in_step = slept;
  group_pass = false;
  char row[128];
  con_virtual_row(4, row, sizeof row);
  scr_shutdown();
  os_set_sleep_hook(nullptr);
  EXPECT_EQ(std::string(row).substr(0, 44), "    The list already holds all database grou");
  EXPECT_EQ(pass_total, 0);
  EXPECT_EQ(slept_in_step, 2000);  // the work-area clear and the message's second
  EXPECT_EQ(out(), "");
  EXPECT_EQ(run_counters.block[1].entries_added, 0);
}

}  // namespace
