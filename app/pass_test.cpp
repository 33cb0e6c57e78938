#include "app/pass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/dialog.h"
#include "app/entry_text.h"
#include "app/new_entries.h"
#include "app/refdb.h"
#include "app/run_files.h"
#include "console/screen.h"
#include "platform/console.h"
#include "runtime/text.h"
#include "system/file.h"
#include "test/files.h"

namespace {

std::thread::id main_thread;

TEST(PassReadNumber, FollowsTheFamilysNotation) {
  struct Case {
    bool group;
    NumberNotation notation;
    const char* line;
    int result;
    EntryNumber number;
  };
  const Case cases[] = {
      {false, notation_hex, "1a2 \"x\"", 0, 0x1A2},
      {false, notation_hex, "  FFFF \"x\"", 0, 0xFFFF},
      {false, notation_hex, "10000 \"x\"", 1, 0},
      {false, notation_hex, "; comment", 1, 0},
      {false, notation_decimal, "123 \"x\"", 0, 123},
      {false, notation_decimal, "800123 \"x\"", 1, 0},  // not a 16-bit number
      {false, notation_decimal, "1a2", 0, 1},
      {false, notation_scaled, "4656 \"x\"", 0, 291},
      {false, notation_scaled, "4657 \"x\"", 0, 291},  // the pass only shifts
      {true, notation_hex, "C8 \"x\"", 0, 200},
      {true, notation_decimal, "200 \"x\"", 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    group_pass = c.group;
    simple_notation = c.group ? notation_hex : c.notation;
    group_notation = c.group ? c.notation : notation_hex;
    EntryNumber n = 0;
    EXPECT_EQ(pass_read_number(c.line, &n), c.result);
    if (c.result == 0) {
      EXPECT_EQ(n, c.number);
    }
  }
  group_pass = false;
  notations_reset();
}

// A line whose first word is an entry number and nothing else, but that has
// no double quote: no reader takes it, so it is named in the report.
TEST(PassLineRules, EntryLikeLines) {
  struct Case {
    NumberNotation notation;
    const char* line;
    bool entry_like;
  };
  const Case cases[] = {
      {notation_hex, "2 Saw 40 4 , , 31-Dec-2008 23:59 1000", true},  // the quotes lost
      {notation_hex, "  1A", true},
      {notation_hex, "2\tSaw", true},
      {notation_hex, "Add 5 screws", true},  // a hexadecimal word: looks like entry 0xADD
      {notation_hex, "2 \"Saw\" 40 4 , , 31-Dec-2008 23:59 1000", false},  // an entry
      {notation_hex, "2 no name but a \" somewhere", false},
      {notation_hex, "0 nothing", false},  // entry 0 is never one
      {notation_hex, "; 2 Saw", false},
      {notation_hex, "2,Saw", false},
      {notation_hex, "Each box", false},
      {notation_hex, "10000 big", false},
      {notation_decimal, "12 boxes", true},
      {notation_decimal, "1a2 x", false},
      {notation_scaled, "32 x", true},
      {notation_scaled, "8 x", false},  // scaled, it is entry 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    group_pass = false;
    simple_notation = c.notation;
    EXPECT_EQ(pass_is_entry_like(c.line), c.entry_like);
  }
  notations_reset();
}

TEST(PassLineRules, EndOfTheFirstPassAndSetAsideLines) {
  struct Case {
    const char* line;
    bool marker;
    bool first_end;
    bool set_aside;
  };
  const Case cases[] = {
      {";;end of item", true, true, false},
      {";;end of items and more", true, true, false},
      {" ;;end of item", false, false, false},
      {";;end of ite", false, false, false},   // the marker one character short
      {";;end of itex", false, false, false},  // its last character differs
      {";; groups begin", false, false, false},  // the end text one character short
      {";;! groups begin here", false, true, false},
      {";;!--- groups follow", false, false, false},  // no end word
      {"; groups begin", false, false, false},
      {"; moved to the end (last)", false, false, true},
      {" ; not at the start (last)", false, false, false},
      {"5 \"Kept\" @@last@@", false, false, true},
      {"; (last) and @@last@@", false, false, true},
      {"5 \"Plain\"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(pass_is_end_marker(c.line), c.marker);
    EXPECT_EQ(pass_is_first_end(c.line), c.first_end);
    EXPECT_EQ(pass_is_set_aside(c.line), c.set_aside);
  }
}

// The cases that settle the name without asking: the dialog is never shown,
// so the screen stays empty and no counter moves.
class SettleName : public testing::Test {
 protected:
  void SetUp() override {
    // Instant waits for the main thread; the blink thread keeps its pace.
    main_thread = std::this_thread::get_id();
    os_set_sleep_hook([](int ms) {
      if (std::this_thread::get_id() != main_thread) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 2 ? 2 : ms));
      }
    });
    con_use_virtual();
    scr_setup(0, 25, 80);
    run_counters = RunCounters{};
    counters_select(0);
    keep_list_names = false;
    new_entry_mode = false;
    dialog_draw_pending = true;
    remembered_answer = 0;
  }
  void TearDown() override {
    scr_shutdown();
    os_set_sleep_hook(nullptr);
    keep_list_names = false;
    remembered_answer = 0;
  }
  std::string settle(const char* list, bool list_empty, const char* db) {
    char result[kDialogResultSize];
    pass_settle_name(list, list_empty, db, result);
    return result;
  }
};

TEST_F(SettleName, ListNamesThatStayWithoutAQuestion) {
  struct Case {
    bool keep;
    const char* list;
    const char* db;
  };
  const Case cases[] = {
      {false, "Alpha", "Alpha"},
      {false, "Alpha, the first one", "Alpha"},
      {false, "The first {Alpha}", "Alpha"},
      {false, "{Alpha}", "Alpha"},
      {false, "", ""},
      {true, "Beta", "Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    keep_list_names = c.keep;
    EXPECT_EQ(settle(c.list, c.list[0] == 0, c.db), c.list);
  }
  EXPECT_TRUE(dialog_draw_pending);  // the dialog was never drawn
  EXPECT_EQ(run_counters.block[0].names_changed, 0);
  EXPECT_EQ(run_counters.block[0].names_filled, 0);
}

TEST_F(SettleName, DifferentNamesAskAndCountTheChange) {
  struct Case {
    bool keep;
    const char* key;
    const char* list;
    const char* result;
    int filled;
    int changed;
  };
  const Case cases[] = {
      {false, "1", "Alph", "Alpha", 0, 1},     // shorter list name: no prefix match
      {false, "3", "Beta", "Beta", 0, 0},      // kept: no counter
      {false, "1", "", "Alpha", 1, 0},         // an empty list name is filled
      {true, "2", "", "{Alpha}", 1, 0},        // keep-names still asks for an empty name
      {false, "1", "Old {Alpha", "Alpha", 0, 1},  // braces must be whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    run_counters = RunCounters{};
    keep_list_names = c.keep;
    con_virtual_input(c.key, 1);
    EXPECT_EQ(settle(c.list, c.list[0] == 0, "Alpha"), c.result);
    EXPECT_EQ(run_counters.block[0].names_filled, c.filled);
    EXPECT_EQ(run_counters.block[0].names_changed, c.changed);
  }
}

TEST_F(SettleName, ShowsTheDecisionAndCutsTheNameToSeventy) {
  current_entry = 0x2A;
  const std::string list(70, 'l');
  con_virtual_input("4", 1);
  std::string result = settle(list.c_str(), false, "Alpha");
  EXPECT_EQ(result, list);  // the join is cut back to the 70 list characters
  EXPECT_EQ(run_counters.block[0].names_changed, 0);
  char row[128];
  con_virtual_row(21, row, sizeof row);
  EXPECT_EQ(std::string(row), " It: 2A" + std::string(73, ' '));
  con_virtual_row(22, row, sizeof row);
  // The row says the name was shortened (and shows as much of it as fits).
  EXPECT_EQ(std::string(row), " Shortened to 70 characters: " + list.substr(0, 51));
}

// Choice 2 on a 70-character database name: the braces stay whole around
// 68 of its characters, the change is counted, and row 23 says so.
TEST_F(SettleName, BracedDatabaseNameIsShortenedInsideItsBraces) {
  const std::string db(70, 'd');
  con_virtual_input("2", 1);
  EXPECT_EQ(settle("Beta", false, db.c_str()), "{" + db.substr(0, 68) + "}");
  EXPECT_EQ(run_counters.block[0].names_changed, 1);
  char row[128];
  con_virtual_row(22, row, sizeof row);
  EXPECT_EQ(std::string(row).substr(0, 31), " Shortened to 70 characters: {d");
  // A result that needs no cut shows as always.
  con_virtual_input("2", 1);
  EXPECT_EQ(settle("Beta", false, "Alpha"), "{Alpha}");
  con_virtual_row(22, row, sizeof row);
  EXPECT_EQ(std::string(row).substr(0, 19), " Name set: {Alpha} ");
}

// The counting pass over the first stretch: the pending entry lines with a
// name, up to the end marker, the lines with the skip marker left out; the
// list stream is left where it was. With no terminal nobody sees the total:
// the stretch is not read for it.
class PassCount : public testing::Test {
 protected:
  void SetUp() override {
    os_set_sleep_hook([](int) {});
    con_use_virtual();
    scr_setup(0, 25, 80);
    dir_ = std::filesystem::temp_directory_path() /
           ("listsync_pass_count_" + std::to_string(std::hash<std::string>{}(
                                         testing::UnitTest::GetInstance()->current_test_info()->name())));
    std::filesystem::create_directories(dir_);
    test_files::write_file(dir_ / "list.lst",
                           "1 \"a\" pending\r\n2 \"b\" not pending\r\n3 pending, no name\r\n"
                           "4 \"d\" @@last@@\r\n6 \"f\" pending\r\n;;end of item\r\n"
                           "5 \"e\" behind the end\r\n");
    ASSERT_EQ(file_open((dir_ / "list.lst").string().c_str(), 0, &handle_), 0);
    stream_attach(&list_stream, handle_);
    group_pass = false;
    notations_reset();
    mem_fill(pending_set, sizeof pending_set, 0);
    for (EntryNumber n : {1, 3, 4, 5, 6}) bits_put(pending_set, n, 1);
  }
  void TearDown() override {
    file_close(handle_);
    scr_shutdown();
    os_set_sleep_hook(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  Handle handle_ = kInvalidHandle;
};

TEST_F(PassCount, CountsThePendingEntryLinesOfTheStretch) {
  pass_total = 99;
  pass_count();
  EXPECT_EQ(pass_total, 2);
  EXPECT_EQ(list_stream.position, 0u);
  char line[64];
  ASSERT_GT(stream_read_line(&list_stream, line, sizeof line), 0);
  EXPECT_STREQ(line, "1 \"a\" pending");
}

TEST_F(PassCount, WithNoTerminalReadsNothing) {
  con_virtual_unseen();
  ASSERT_FALSE(scr_seen());
  pass_total = 99;
  pass_count();
  EXPECT_EQ(pass_total, 0);
  EXPECT_EQ(list_stream.filled, 0) << "the stretch was read";
  EXPECT_EQ(file_tell(handle_), 0);
  EXPECT_EQ(list_stream.position, 0u);
}

}  // namespace
