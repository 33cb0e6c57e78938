#include "console/blink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/screen.h"

namespace {

void use_screen() {
  scr_reset_for_test();
  con_use_virtual(80, 25);
  screen.console = con_open_output();
  scr_set_size(25, 80);
  con_virtual_reset_counts();
}

// Waits (really) until the condition holds; false after two seconds.
template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(Blink, RunsAreSplitPerRowAndScannedFromTheEnd) {
  use_screen();
  scr_put_text("xyz", 0xFF17, 4, 78);  // three blinking cells at the end of row 4
  scr_put_text("uv", 0xBB1E, 5, 1);    // two at the start of row 5
  scr_put_text("steady", 0x17, 5, 3);
  scr_put_cell('w', 0x4017, 7, 40);
  con_virtual_reset_counts();
  blink_apply(0);
  ConWriteRecord log[8];
  ASSERT_EQ(con_virtual_write_log(log, 8), 3);
  struct Want {
    int x, y, n;
  };
  const Want want[] = {{39, 6, 1}, {0, 4, 2}, {77, 3, 3}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(log[i].attributes);
    EXPECT_EQ(log[i].at.x, want[i].x);
    EXPECT_EQ(log[i].at.y, want[i].y);
    EXPECT_EQ(log[i].n, want[i].n);
  }
  EXPECT_EQ(con_virtual_attr(77, 3), 0x11);  // foreground = background: vanished
  EXPECT_EQ(con_virtual_attr(0, 4), 0xE1);   // swapped
  EXPECT_EQ(con_virtual_attr(39, 6), 0x40);  // explicit alternate attribute
  EXPECT_EQ(con_virtual_attr(2, 4), 0x17);   // steady cells untouched
  blink_apply(1);
  EXPECT_EQ(con_virtual_attr(77, 3), 0x17);
  EXPECT_EQ(con_virtual_attr(1, 4), 0x1E);
  EXPECT_EQ(con_virtual_attr(39, 6), 0x17);
  EXPECT_EQ(con_virtual_counts().write_attributes, 6);
  EXPECT_EQ(con_virtual_counts().write_chars, 0);
  scr_reset_for_test();
}

TEST(Blink, CursorRefreshRewritesTheCursorCell) {
  use_screen();
  scr_put_cell('Q', 0x17, 2, 2);  // setup's cursor cell is the second row and column
  screen.cursor_row = 1;
  screen.cursor_column = 1;
  con_virtual_reset_counts();
  cursor_refresh();
  ConWriteRecord log[2];
  ASSERT_EQ(con_virtual_write_log(log, 2), 1);
  EXPECT_FALSE(log[0].attributes);
  EXPECT_EQ(log[0].at.x, 1);
  EXPECT_EQ(log[0].at.y, 1);
  // A cursor cell left outside a smaller screen is not read.
  screen.cursor_row = 30;
  cursor_refresh();
  EXPECT_EQ(con_virtual_counts().writes(), 1);
  scr_reset_for_test();
}

// Text printed on the error channel lands at a parked cursor; redrawing that
// cell from the shadow would erase its first character.
TEST(Blink, ParkedCursorCellIsLeftAloneUntilTheCursorMovesAgain) {
  use_screen();
  scr_park_cursor(5, 1);
  con_virtual_reset_counts();
  cursor_refresh();
  EXPECT_EQ(con_virtual_counts().writes(), 0);
  scr_set_cursor(5, 1);
  cursor_refresh();
  EXPECT_EQ(con_virtual_counts().write_chars, 1);
  scr_reset_for_test();
}

// ---- the thread -----------------------------------------------------------------------

std::atomic<int> stage{0};
std::atomic<int> seen_back{-1};
std::atomic<int> seen_normal{-1};
std::atomic<int> seen_next_alternate{-1};
std::atomic<int> attr_writes{-1};
std::atomic<int> char_writes{-1};

void yield_sleep(int) { std::this_thread::yield(); }

// Cycle 1: no cell blinks; during its 300 ms a blinking cell is drawn (it
// must not blink before the next cycle). Cycle 2: the cell shows its
// alternate attribute during the 300 ms and its normal one during the 700.
void cycle_sleep(int ms) {
  int s = stage.load();
  if (ms == 300 && s == 0) {
    scr_put_cell('M', 0xFF17, 10, 10);
    stage.store(1);
  } else if (ms == 700 && s == 1) {
    seen_normal.store(con_virtual_attr(9, 9));
    stage.store(2);
  } else if (ms == 300 && s == 2) {
    seen_next_alternate.store(con_virtual_attr(9, 9));
    stage.store(3);
  } else if (ms == 700 && s == 3) {
    seen_back.store(con_virtual_attr(9, 9));  // after the closing apply(1)
    stage.store(4);
  }
  std::this_thread::yield();
}

TEST(BlinkThread, ABlinkingCellFirstBlinksInTheNextCycle) {
  stage.store(0);
  os_set_sleep_hook(cycle_sleep);
  con_use_virtual(80, 25);
  scr_reset_for_test();
  scr_setup(0, 25, 80);
  ASSERT_TRUE(eventually([] { return stage.load() == 4; }));
  scr_shutdown();
  EXPECT_EQ(seen_normal.load(), 0x17);          // cycle 1: not yet switched
  EXPECT_EQ(seen_next_alternate.load(), 0x11);  // cycle 2: the text vanishes
  EXPECT_EQ(seen_back.load(), 0x17);       // and comes back
  os_set_sleep_hook(nullptr);
  scr_reset_for_test();
}

// All blinking cells are overwritten with steady colours during the 300 ms:
// the closing apply(1) writes nothing; only the cursor cell is rewritten.
void overwrite_sleep(int ms) {
  int s = stage.load();
  if (ms == 300 && s == 0) {
    scr_put_text("steady", 0x17, 3, 1);
    con_virtual_reset_counts();
    stage.store(1);
  } else if (ms == 700 && s == 1) {
    ConCallCounts c = con_virtual_counts();
    attr_writes.store(c.write_attributes);
    char_writes.store(c.write_chars);
    stage.store(2);
  }
  std::this_thread::yield();
}

TEST(BlinkThread, OverwrittenBlinkingCellsLeaveNothingToSwitchBack) {
  stage.store(0);
  con_use_virtual(80, 25);
  scr_reset_for_test();
  os_set_sleep_hook(yield_sleep);
  scr_setup(0, 25, 80);
  scr_put_text("blinks", 0xFF17, 3, 1);
  os_set_sleep_hook(overwrite_sleep);
  ASSERT_TRUE(eventually([] { return stage.load() == 2; }));
  scr_shutdown();
  EXPECT_EQ(attr_writes.load(), 0);
  EXPECT_EQ(char_writes.load(), 1);
  EXPECT_EQ(screen.blink_count.load(), 0);
  os_set_sleep_hook(nullptr);
  scr_reset_for_test();
}

TEST(BlinkThread, WithoutBlinkingCellsOnlyTheCursorCellIsWritten) {
  con_use_virtual(80, 25);
  scr_reset_for_test();
  os_set_sleep_hook(yield_sleep);
  scr_setup(0, 25, 80);
  scr_put_text("no blinking here", 0x1F, 2, 1);
  con_virtual_reset_counts();
  ASSERT_TRUE(eventually([] { return con_virtual_counts().write_chars >= 20; }));
  scr_shutdown();
  ConWriteRecord log[kConWriteLogSize];
  int n = con_virtual_write_log(log, kConWriteLogSize);
  ASSERT_GE(n, 20);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(log[i].attributes);
    EXPECT_EQ(log[i].n, 1);
    EXPECT_EQ(log[i].at.x, 1);
    EXPECT_EQ(log[i].at.y, 1);
  }
  EXPECT_EQ(con_virtual_char(1, 1), 'o');
  os_set_sleep_hook(nullptr);
  scr_reset_for_test();
}

// Sleeps of the thread take real time; shutdown must not return before the
// thread has acknowledged (stop request back to 0, handle cleared).
void slow_sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms / 20)); }

TEST(BlinkThread, ShutdownWaitsForTheAcknowledgement) {
  con_use_virtual(80, 25);
  scr_reset_for_test();
  os_set_sleep_hook(slow_sleep);
  scr_setup(0, 25, 80);
  scr_put_cell('b', 0xFF17, 1, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  scr_shutdown();
  EXPECT_EQ(screen.stop_request.load(), 0);
  EXPECT_EQ(screen.blink_thread.load(), 0u);
  // The thread is gone: nothing is written any more.
  con_virtual_reset_counts();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(con_virtual_counts().total(), 0);
  EXPECT_EQ(con_virtual_attr(0, 0), 0x17);  // left in the normal phase
  os_set_sleep_hook(nullptr);
  scr_reset_for_test();
}

}  // namespace
