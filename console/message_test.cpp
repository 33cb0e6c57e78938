/*
 * Drives the message line against an in-memory console of 80 by 25 cells and checks what was
 * drawn, blanked and beeped. Writes gather in the console's own log while beeps arrive through a
 * replaced function; record_beep and take_writes merge both into one ordered list. To compare that
 * list, a test calls forget, acts, then calls take_writes, since writes after the last beep are
 * still only in the log.
 */
#include "console/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "test/chars.h"
#include "test/screen.h"

namespace {

// What happened, in order: console writes and beeps.
std::vector<std::string> events;
int writes_seen = 0;

// Copies only the log entries from writes_seen on, so repeated calls add no write twice.
void take_writes() {
  ConWriteRecord log[kConWriteLogSize];
  int n = con_virtual_write_log(log, kConWriteLogSize);
  for (int i = writes_seen; i < n; ++i) {
    events.push_back(std::string(log[i].attributes ? "attrs " : "chars ") +
                     std::to_string(log[i].n) + "@" + std::to_string(log[i].at.x) + "," +
                     std::to_string(log[i].at.y));
  }
  writes_seen = n;
}

// Forgets what happened so far.
void forget() {
  take_writes();
  events.clear();
}

void record_beep(int frequency, int tens) {
  // The log knows nothing of beeps, so the writes made before this one must be listed first to
  // keep the order.
  take_writes();
  events.push_back("beep " + std::to_string(frequency) + "/" + std::to_string(tens));
}

std::string row_text(int y) {
  char buf[100];
  con_virtual_row(y, buf, sizeof buf);
  return buf;
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scr_reset_for_test();
    con_use_virtual(80, 25);
    screen.console = con_open_output();
    scr_set_size(25, 80);
    // Sizing the screen also clears it, so the counts are reset only after that drawing.
    con_virtual_reset_counts();
    msg_set_beep_for_test(record_beep);
    msg_color = 7;
    msg_shown = 0;
    msg_shown_length = 0;
    events.clear();
    writes_seen = 0;
  }
  void TearDown() override {
    msg_set_beep_for_test(nullptr);
    scr_reset_for_test();
  }
};

TEST_F(MessageTest, TwelveThenFive) {
  EXPECT_EQ(msg_show("%s", "Hello, world"), 12);
  forget();
  EXPECT_EQ(msg_show("%i!", 1234), 5);
  take_writes();
  // A run is written whole, attributes before characters, and row 25 is y 24 here.
  const std::vector<std::string> want = {
      "attrs 12@0,24", "chars 12@0,24",  // the 12 cells blanked first
      "beep 1000/5",
      "attrs 5@0,24", "chars 5@0,24",
  };
  EXPECT_EQ(events, want);
  EXPECT_EQ(row_text(24).substr(0, 13), "1234!        ");
  EXPECT_EQ(msg_shown_length, 5);
  forget();
  msg_clear();
  take_writes();
  const std::vector<std::string> cleared = {"attrs 5@0,24", "chars 5@0,24"};
  EXPECT_EQ(events, cleared);
  EXPECT_EQ(msg_shown, 0);
  EXPECT_EQ(row_text(24).substr(0, 5), "     ");
}

TEST_F(MessageTest, EveryShowBeeps) {
  msg_show("%s", "Refused");
  msg_show("%s", "Refused");
  msg_show("%s", "Refused");
  int beeps = 0;
  for (const std::string& e : events) beeps += e == "beep 1000/5";
  EXPECT_EQ(beeps, 3);
}

TEST_F(MessageTest, ClearWithoutAMessageDrawsNothing) {
  msg_clear();
  EXPECT_EQ(con_virtual_counts().total(), 0);
}

TEST_F(MessageTest, BlinkingMessageColour) {
  msg_color = 0xFF17;
  msg_show("%s", "wait");
  // 0xFF asks for vanishing text: from 0x17, 0x10 * 0x111 | 0x07 gives 0x1117, whose alternate
  // byte 0x11 is background on background.
  EXPECT_EQ(scr_shadow_color(24 * 80), 0x1117);
  EXPECT_EQ(screen.blink_count.load(), 4);
  msg_clear();
  EXPECT_EQ(screen.blink_count.load(), 4);  // blanks in the same blinking colour
}

TEST_F(MessageTest, LongMessageIsCutAndClipped) {
  std::string text(300, 'm');
  // The 256-byte buffer keeps 255 characters and the terminator; the returned length counts them
  // all, though only 80 fit the row.
  EXPECT_EQ(msg_show("%s", text.c_str()), 255);
  EXPECT_EQ(row_text(24), std::string(80, 'm'));
  msg_clear();
  EXPECT_EQ(row_text(24), std::string(80, ' '));
}

// A message in UTF-8 covers a cell per character; a long one is cut on a
// character boundary, and clearing blanks the cells it covered.
TEST_F(MessageTest, Utf8MessageCountsCellsAndIsCutOnABoundary) {
  test_chars::Locale locale;
  // Seven bytes make five cells. The literal is split before the e, which would otherwise be read
  // as part of the hex escape.
  EXPECT_EQ(msg_show("%s", "Gr\xC3\xB6\xC3\x9F" "e"), 5);
  forget();
  msg_clear();
  take_writes();
  const std::vector<std::string> cleared = {"attrs 5@0,24", "chars 5@0,24"};
  EXPECT_EQ(events, cleared);

  std::string text = "x";
  for (int i = 0; i < 200; ++i) text += "\xC3\xA4";  // 401 bytes
  EXPECT_EQ(msg_show("%s", text.c_str()), 1 + 127);  // 255 bytes hold 127 of them
  std::string want = "x";
  for (int i = 0; i < 79; ++i) want += "\xC3\xA4";
  EXPECT_EQ(test_screen::row(25), want);
}

TEST_F(MessageTest, PrintAtDrawsWithoutTouchingTheMessageLine) {
  msg_show("%s", "shown");
  forget();
  scr_print_at(9, 5, 0x17, "%s=%i", "count", 42);
  EXPECT_EQ(row_text(8).substr(4, 8), "count=42");
  // The console counts x and y from 0, so column 5 of row 9 is 4, 8.
  EXPECT_EQ(con_virtual_attr(4, 8), 0x17);
  EXPECT_EQ(msg_shown, 1);
  EXPECT_EQ(msg_shown_length, 5);
  for (const std::string& e : events) EXPECT_NE(e.substr(0, 4), "beep");
}

}  // namespace
