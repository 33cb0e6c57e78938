// Tests of the status rows: the stage, the entry in work and the counts,
// the separator and the work area, on the virtual console.
#include "app/status_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/entry_text.h"
#include "console/screen.h"
#include "platform/console.h"
#include "system/process.h"
#include "test/screen.h"

namespace {

std::string row_text(int row) { return test_screen::row(row); }

class StatusRows : public testing::Test {
 protected:
  void SetUp() override {
    // Counts the run's 1-second waits instead of waiting; other sleeps (the
    // blink thread's) still sleep.
    waits = 0;
    os_set_sleep_hook([](int ms) {
      if (ms == 1000)
        ++waits;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    con_use_virtual();
    scr_setup(1, 25, 80);
    scr_clear(7);
  }
  void TearDown() override { os_set_sleep_hook(nullptr); }
  static std::atomic<int> waits;
};
std::atomic<int> StatusRows::waits{0};

TEST_F(StatusRows, StatusShowBlanksTheRowAndDrawsMarkAndText) {
  scr_put_text(std::string(80, '#').c_str(), 7, 3, 1);
  status_show(TXT("first pass"));
  EXPECT_EQ(row_text(3), ">>> first pass" + std::string(66, ' '));
  EXPECT_EQ(con_virtual_attr(0, 2), kScreenColor);
  EXPECT_EQ(con_virtual_attr(79, 2), kScreenColor);
}

TEST_F(StatusRows, ProgressShowsLabelAndCountsAndRemembersTheEntry) {
  group_pass = false;
  pass_done = 7;
  pass_total = 1234;
  progress_show(0x1F);
  EXPECT_EQ(current_entry, 0x1F);
  std::string row3 = row_text(3);
  std::string label = entry_label(0x1F);
  EXPECT_EQ(row3.substr(59, label.size()), label);
  EXPECT_EQ(row3.substr(59 + label.size()), std::string(21 - label.size(), ' '));
  EXPECT_EQ(row_text(4).substr(57), "    7 of  1234 entries ");
}

// progress_show skips rows whose values are those it last drew; whatever
// else draws over them in between must make it draw them again.
TEST_F(StatusRows, ProgressRedrawsTheSameValuesAfterOtherDrawing) {
  group_pass = false;
  pass_done = 7;
  pass_total = 1234;
  progress_show(0x1F);
  const std::string row3 = row_text(3);
  const std::string row4 = row_text(4);
  struct Case {
    const char* what;
    void (*draw)();
  } const cases[] = {
      {"status row", [] { status_show("second pass"); }},
      {"row 4 blanked", [] { scr_blank(80, kScreenColor, 4, 1); }},
      {"one cell of row 3", [] { scr_put_cell('#', kScreenColor, 3, 70); }},
      {"screen cleared", [] { scr_clear(7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.draw();
    progress_show(0x1F);
    EXPECT_EQ(row_text(3).substr(59), row3.substr(59));
    EXPECT_EQ(row_text(4).substr(57), row4.substr(57));
  }
  // New values with nothing drawn in between: both rows follow.
  pass_done = 8;
  progress_show(0x20);
  const std::string label = entry_label(0x20);
  EXPECT_EQ(row_text(3).substr(59, label.size()), label);
  EXPECT_EQ(row_text(4).substr(57), "    8 of  1234 entries ");
}

// On a screen without rows 3 and 4 nothing is drawn; once the screen has
// its size again, the next call draws both rows whole, the same values too.
TEST_F(StatusRows, ProgressOnATooSmallScreenDrawsBothRowsOnceItIsLargeAgain) {
  group_pass = false;
  pass_done = 7;
  pass_total = 1234;
  progress_show(0x1F);
  scr_setup(1, 2, 16);
  progress_show(0x1F);
  EXPECT_EQ(current_entry, 0x1F);
  scr_setup(1, 25, 80);
  scr_clear(7);
  progress_show(0x1F);
  const std::string label = entry_label(0x1F);
  EXPECT_EQ(row_text(3).substr(59, label.size()), label);
  EXPECT_EQ(row_text(4).substr(57), "    7 of  1234 entries ");
}

TEST_F(StatusRows, SeparatorFillsTheWholeRow) {
  separator_draw(12);
  for (int x = 0; x < 80; ++x) {
    ASSERT_EQ(con_virtual_char(x, 11), 196) << x;
    ASSERT_EQ(con_virtual_attr(x, 11), kScreenColor) << x;
  }
  EXPECT_EQ(con_virtual_char(0, 10), ' ');
}

TEST_F(StatusRows, WorkAreaClearWaitsThenBlanksRows5To25Only) {
  for (int row = 1; row <= 25; ++row) scr_put_text(std::string(80, '*').c_str(), 7, row, 1);
  work_area_clear();
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(row_text(4), std::string(80, '*'));
  for (int row = 5; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(row_text(row), std::string(80, ' '));
    EXPECT_EQ(con_virtual_attr(40, row - 1), kScreenColor);
  }
}

}  // namespace
