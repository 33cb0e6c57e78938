#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "console/screen.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "test/chars.h"

namespace {

constexpr uint32_t kShift = kConShift;
constexpr uint32_t kCtrl = kConLeftCtrl;
constexpr uint32_t kAlt = kConLeftAlt;

struct KeyCase {
  const char* name;
  std::string bytes;
  bool timed;  // as a terminal sends them (Esc x is Alt+x)
  KeyCode code;
};

const KeyCase kKeyCases[] = {
    {"a", "a", true, 97},
    {"Shift+A", "A", true, 65},
    {"Ctrl+A", "\x01", true, 1},
    {"Alt+A", "\x1b" "a", true, 286},
    {"Alt+Shift+A", "\x1b" "A", true, 286},
    {"Enter", "\r", true, 13},
    {"Tab", "\t", true, 9},
    {"Shift+Tab", "\x1b[Z", true, 271},
    {"Ctrl+Tab", "\x1b[27;5;9~", true, 404},
    {"Alt+Tab", "\x1b\t", true, 421},
    {"Ctrl+2", std::string("\0", 1), true, 0},
    {"Ctrl+1", "\x1b[27;5;49~", true, 49},
    {"Ctrl+/", "\x1b[47;5u", true, 405},
    {"Backspace", "\x7f", true, 8},
    {"Alt+Backspace", "\x1b\x7f", true, 270},
    {"Esc", "\x1b", true, 27},
    {"Esc from a pipe", "\x1b", false, 27},
    {"F1", "\x1bOP", true, 315},
    {"Shift+F1", "\x1b[1;2P", true, 340},
    {"F9", "\x1b[20~", true, 323},
    {"Shift+F9", "\x1b[20;2~", true, 348},
    {"Ctrl+F9", "\x1b[20;5~", true, 358},
    {"Alt+F9", "\x1b[20;3~", true, 368},
    {"F10", "\x1b[21~", true, 324},
    {"F11", "\x1b[23~", true, 389},
    {"Shift+F12", "\x1b[24;2~", true, 392},
    {"Alt+F12", "\x1b[24;3~", true, 396},
    {"Up", "\x1b[A", true, 328},
    {"Shift+Up", "\x1b[1;2A", true, 328},
    {"Ctrl+Up", "\x1b[1;5A", true, 397},
    {"Alt+Up", "\x1b[1;3A", true, 428},
    {"Down", "\x1bOB", true, 336},
    {"Ctrl+Down", "\x1b[1;5B", true, 401},
    {"Ctrl+Left", "\x1b[1;5D", true, 371},
    {"Ctrl+Right", "\x1b[1;5C", true, 372},
    {"Home", "\x1b[1~", true, 327},
    {"Ctrl+Home", "\x1b[1;5H", true, 375},
    {"End", "\x1b[F", true, 335},
    {"Ctrl+End", "\x1b[1;5F", true, 373},
    {"Page Up", "\x1b[5~", true, 329},
    {"Ctrl+Page Up", "\x1b[5;5~", true, 388},
    {"Ctrl+Page Down", "\x1b[6;5~", true, 374},
    {"Insert", "\x1b[2~", true, 338},
    {"Delete", "\x1b[3~", true, 339},
    {"keypad 5", "\x1b[E", true, 332},
    {"keypad 8 with Num Lock on", "8", true, 56},
    {"code page byte", "\x82", true, 0x82},
};

TEST(Keyboard, BytesThroughTheDecoderAndTheKeyTable) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    con_use_virtual();
    con_virtual_input(c.bytes.data(), c.bytes.size(), c.timed);
    EXPECT_EQ(kbd_read_key(), c.code);
    EXPECT_EQ(kbd_read_key(), -1);
  }
}

// Characters beyond ASCII: the code point, one key per character whatever
// its length, with or without a UTF-8 locale (the value that takes it
// decides its bytes, so piped keys give the same names under cron as in a
// UTF-8 terminal); a byte that begins no UTF-8 character stays a code page
// byte.
TEST(Keyboard, CharactersBeyondAsciiWhateverTheLocale) {
  struct Case {
    const char* name;
    std::string bytes;
    bool locale;
    KeyCode code;
  };
  const Case cases[] = {
      {"e acute, no locale", "\xc3\xa9", false, kKeyUnicode + 0xE9},
      {"euro, no locale", "\xe2\x82\xac", false, kKeyUnicode + 0x20AC},
      {"a stray byte, no locale", "\x84", false, 0x84},
      {"e acute, UTF-8", "\xc3\xa9", true, kKeyUnicode + 0xE9},
      {"u umlaut, UTF-8", "\xc3\xbc", true, kKeyUnicode + 0xFC},
      {"euro, UTF-8", "\xe2\x82\xac", true, kKeyUnicode + 0x20AC},
      {"emoji, UTF-8", "\xf0\x9f\x98\x80", true, kKeyUnicode + 0x1F600},
      {"ASCII, UTF-8", "e", true, 'e'},
      {"a stray byte stays a code page byte", "\xfc", true, 0xFC},
      {"Alt+e acute goes through the key table", "\x1b\xc3\xa9", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_chars::Locale locale(c.locale);
    con_use_virtual();
    con_virtual_input(c.bytes.data(), c.bytes.size(), true);
    KeyCode key = kbd_read_key();
    EXPECT_EQ(key, c.code);
    EXPECT_EQ(kbd_read_key(), -1);
    if (c.code >= kKeyUnicode) {
      EXPECT_TRUE(key_is_unicode(key));
      EXPECT_EQ(key_code_point(key), static_cast<uint32_t>(c.code - kKeyUnicode));
    }
  }
}

ConInputEvent event(bool down, int scan, int ch, uint32_t state) {
  ConInputEvent e{};
  e.kind = kConKeyEvent;
  e.key.key_down = down;
  e.key.repeat = 1;
  e.key.scan_code = static_cast<uint16_t>(scan);
  e.key.character = static_cast<uint8_t>(ch);
  e.key.control_state = state;
  return e;
}

// What a terminal never sends: releases, lone modifiers, other events.
TEST(Keyboard, SyntheticEvents) {
  struct Case {
    const char* name;
    ConInputEvent e;
    KeyCode code;
  };
  ConInputEvent resize{};
  resize.kind = kConResizeEvent;
  resize.size = ConCoord{100, 40};
  ConInputEvent focus{};
  focus.kind = kConFocusEvent;
  const Case cases[] = {
      {"lone Shift", event(true, 42, 0, kShift), -1},
      {"lone Ctrl", event(true, 29, 0, kCtrl), -1},
      {"lone Alt", event(true, 56, 0, kAlt), -1},
      {"Caps Lock", event(true, 58, 0, 0), -1},
      {"release of a", event(false, 30, 'a', 0), -1},
      {"window resize", resize, -1},
      {"focus", focus, -1},
      {"scan code above the table", event(true, 92, 0, 0), -1},
      {"Up arrow", event(true, 72, 0, kConEnhancedKey), 328},
      {"keypad 8, Num Lock off", event(true, 72, 0, 0), 328},
      {"keypad 8, Num Lock on", event(true, 72, '8', kConNumLock), 56},
      {"Shift+Tab as an event", event(true, 15, 9, kShift), 271},
      {"AltGr goes through the Alt column", event(true, 16, '@', kConRightAlt | kConLeftCtrl),
       272},
      {"Ctrl+Alt+Delete", event(true, 83, 0, kCtrl | kAlt), 439},
      {"right Ctrl counts as Ctrl", event(true, 30, 1, kConRightCtrl), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con_use_virtual();
    con_virtual_push_event(c.e);
    EXPECT_EQ(kbd_read_key(), c.code);
  }
  // Events without a key are passed over to the next key in the queue.
  con_use_virtual();
  con_virtual_push_event(event(true, 42, 0, kShift));
  con_virtual_push_event(event(false, 42, 0, kShift));
  con_virtual_push_event(resize);
  con_virtual_push_event(event(true, 30, 'A', kShift));
  EXPECT_EQ(kbd_read_key(), 65);
  EXPECT_EQ(kbd_read_key(), -1);
}

TEST(Keyboard, KeyTableShape) {
  const int empty_rows[] = {0, 29, 42, 54, 56, 58, 69, 70, 84, 85, 86, 89, 90, 91};
  int empty = 0;
  for (int scan = 0; scan < kKeyTableRows; ++scan) {
    bool all_zero = true;
    for (int col = 0; col < 4; ++col) all_zero = all_zero && key_table[scan * 4 + col] == 0;
    if (all_zero) ++empty;
  }
  EXPECT_EQ(empty, 14);
  for (int scan : empty_rows) {
    SCOPED_TRACE(scan);
    EXPECT_EQ(key_table[scan * 4] | key_table[scan * 4 + 1] | key_table[scan * 4 + 2] |
                  key_table[scan * 4 + 3],
              0);
  }
  EXPECT_EQ(key_table[87 * 4 + 3], 395);  // the last filled row: F11
  EXPECT_EQ(key_table[88 * 4 + 2], 394);
}

TEST(Keyboard, InputModes) {
  con_use_virtual();
  con_set_input_mode(0, kConProcessedInput | kConMouseInput | kConEchoInput);
  kbd_input_mode();
  uint32_t mode = 0;
  con_input_mode(0, &mode);
  EXPECT_EQ(mode, kConProcessedInput | kConWindowInput | kConEchoInput);
  con_set_input_mode(0, kConWindowInput);
  kbd_processed_input();
  con_input_mode(0, &mode);
  EXPECT_EQ(mode, kConWindowInput | kConProcessedInput);
}

std::atomic<int> sleeps{0};
void feed_on_fifth_sleep(int) {
  if (++sleeps == 5) con_virtual_input("x", 1);
}

TEST(Keyboard, WaitingPollsUntilAKeyComes) {
  con_use_virtual();
  con_virtual_input_ended(false);
  EXPECT_EQ(kbd_read_key(), -1);  // an empty queue: at once
  sleeps = 0;
  os_set_sleep_hook(feed_on_fifth_sleep);
  EXPECT_EQ(kbd_wait_key(), 'x');
  EXPECT_GE(sleeps.load(), 5);
  os_set_sleep_hook(nullptr);
}

void no_sleep(int) {}

// A wait at the end of input: -1 at once while the end is not fatal; else
// the message and exit code 1. Either way the keyboard tells that it ran out.
void expect_wait_ends() {
  kbd_set_end_fatal(false);
  EXPECT_EQ(kbd_wait_key(), -1);
  EXPECT_TRUE(kbd_input_ran_out());
  kbd_set_end_fatal(true);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(kbd_wait_key(), ::testing::ExitedWithCode(1),
              "listsync: keyboard input ended while waiting for a key");
}

TEST(Keyboard, EndOfInputEndsTheWait) {
  con_use_virtual();
  os_set_sleep_hook(no_sleep);
  con_virtual_input("q", 1);
  EXPECT_EQ(kbd_wait_key(), 'q');
  expect_wait_ends();
  os_set_sleep_hook(nullptr);
}

// Without any standard input (the process started with it closed, on a
// system that cannot fill it) a wait ends as at the end of input, rather
// than polling for ever.
TEST(Keyboard, NoStandardInputEndsTheWait) {
  con_use_virtual();
  con_virtual_input_ended(false);  // the console itself would wait for ever
  os_set_sleep_hook(no_sleep);
  const Handle saved = std_in;
  std_in = kNoHandle;
  expect_wait_ends();
  std_in = saved;
  os_set_sleep_hook(nullptr);
}

// Ctrl+L in any key wait draws the whole screen again and is no key itself;
// a redraw that the console reports as due (a resize) is made at the next
// look for a key.
TEST(Keyboard, CtrlLAndADueRedrawDrawTheScreenAgain) {
  scr_reset_for_test();
  con_use_virtual(80, 25);
  screen.console = con_open_output();
  scr_set_size(25, 80);
  scr_put_text("the run's title", 0x17, 1, 15);
  auto scribble = [] {
    const ConChar garbage[7] = {'g', 'a', 'r', 'b', 'a', 'g', 'e'};
    con_write_chars(screen.console, garbage, 7, ConCoord{14, 0}, nullptr);
    char row[100];
    con_virtual_row(0, row, sizeof row);
    return std::string(row).substr(14, 7);
  };
  auto title = [] {
    char row[100];
    con_virtual_row(0, row, sizeof row);
    return std::string(row).substr(14, 15);
  };
  ASSERT_EQ(scribble(), "garbage");
  con_virtual_input("\x0c" "z\x0c", 3);
  EXPECT_EQ(kbd_read_key(), 'z');
  EXPECT_EQ(title(), "the run's title");
  ASSERT_EQ(scribble(), "garbage");
  EXPECT_EQ(kbd_read_key(), -1);  // the last Ctrl+L: no key, but a redraw
  EXPECT_EQ(title(), "the run's title");
  ASSERT_EQ(scribble(), "garbage");
  con_virtual_resize(90, 30);
  EXPECT_EQ(kbd_read_key(), -1);
  EXPECT_EQ(title(), "the run's title");
  // Without a screen Ctrl+L is taken all the same.
  scr_reset_for_test();
  con_virtual_input("\x0c" "y", 2);
  EXPECT_EQ(kbd_read_key(), 'y');
}

}  // namespace
