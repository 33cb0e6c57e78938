// The terminal back end in a pseudo-terminal: the bytes it writes, raw mode
// and its restore, and keys typed on the other side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/posix/handle.h"
#include "runtime/print.h"

namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    set_size(80, 25);
    con_use_terminal_fd(slave);
    console = con_open_output();
    drain();
  }
  void TearDown() override {
    con_terminal_restore();
    con_use_terminal_fd(-1);
    con_stream_reset();
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void set_size(int columns, int rows) {
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Everything the back end has written so far.
  std::string drain() {
    std::string got;
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) return got;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
  Handle console = 0;
};

TEST_F(TerminalTest, OneCellIsOneSavedAndRestoredWrite) {
  const uint16_t attr = 0x1F;
  con_write_attributes(console, &attr, 1, ConCoord{4, 2}, nullptr);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[3;5H\x1b[0;97;44m \x1b" "8");
  const ConChar line = 196;
  con_write_chars(console, &line, 1, ConCoord{4, 2}, nullptr);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[3;5H\x1b[0;97;44m\xe2\x94\x80\x1b" "8");
}

TEST_F(TerminalTest, ARunCarriesItsCellsColoursAndWrapsRows) {
  const uint16_t attrs[4] = {0x17, 0x17, 0x4E, 0x70};
  con_write_attributes(console, attrs, 4, ConCoord{78, 0}, nullptr);
  drain();
  const ConChar chars[4] = {'A', 177, 'B', 'c'};
  con_write_chars(console, chars, 4, ConCoord{78, 0}, nullptr);
  EXPECT_EQ(drain(),
            "\x1b" "7\x1b[1;79H\x1b[0;37;44mA\xe2\x96\x92"
            "\x1b[2;1H\x1b[0;93;41mB\x1b[0;30;47mc\x1b" "8");
  ConChar back[4];
  int done = 0;
  con_read_chars(console, back, 4, ConCoord{78, 0}, &done);
  EXPECT_EQ(done, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], chars[i]) << i;
}

TEST_F(TerminalTest, CursorSizeAndClear) {
  con_set_cursor_position(console, ConCoord{3, 2});
  EXPECT_EQ(drain(), "\x1b[3;4H");
  ConCursorInfo hidden{1, false};
  con_set_cursor_info(console, &hidden);
  EXPECT_EQ(drain(), "\x1b[?25l");
  ConCursorInfo small{20, true};
  con_set_cursor_info(console, &small);
  EXPECT_EQ(drain(), "\x1b[3 q\x1b[?25h");
  ConCursorInfo block{100, true};
  con_set_cursor_info(console, &block);
  EXPECT_EQ(drain(), "\x1b[1 q\x1b[?25h");
  EXPECT_EQ(con_largest_window(console).x, 80);
  EXPECT_EQ(con_largest_window(console).y, 25);
  set_size(100, 30);
  EXPECT_EQ(con_largest_window(console).x, 100);
  EXPECT_EQ(con_set_buffer_size(console, ConCoord{80, 25}), 0);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[0m\x1b[2J\x1b" "8");
  ConBufferInfo info;
  con_buffer_info(console, &info);
  EXPECT_EQ(info.size.x, 80);
  EXPECT_EQ(info.size.y, 25);
}

TEST_F(TerminalTest, CellsBeyondTheTerminalAreNotSent) {
  set_size(40, 10);
  con_largest_window(console);  // the back end learns the new size
  const ConChar chars[3] = {'x', 'y', 'z'};
  con_write_chars(console, chars, 3, ConCoord{38, 0}, nullptr);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[1;39H\x1b[0;37;40mxy\x1b" "8");
}

// Without colours the look of a cell comes from reverse video, bold and
// concealed text: the screen colour is plain, a field or highlight (bright
// text) bold reverse, a swapped cell reverse, text in its background's
// colour (a blinking message's away phase) concealed.
TEST_F(TerminalTest, NoColorDrawsWithReverseBoldAndConcealedOnly) {
  setenv("NO_COLOR", "1", 1);
  con_use_terminal_fd(slave);
  drain();
  const struct {
    uint16_t attr;
    const char* sgr;
  } cases[] = {
      {0x17, "\x1b[0m"},      // the screen colour
      {0x07, "\x1b[0m"},      // the terminal's own
      {0x1F, "\x1b[0;7;1m"},  // fields and highlights
      {0x0F, "\x1b[0;7;1m"},
      {0x71, "\x1b[0;7m"},    // swapped: dark text on a light background
      {0xF1, "\x1b[0;7m"},
      {0x11, "\x1b[0;8m"},    // the text vanishes
      {0xFF, "\x1b[0;8m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attr);
    con_write_attributes(console, &c.attr, 1, ConCoord{4, 2}, nullptr);
    EXPECT_EQ(drain(), std::string("\x1b" "7\x1b[3;5H") + c.sgr + " \x1b" "8");
  }
  // Set but empty: colours as ever.
  setenv("NO_COLOR", "", 1);
  con_use_terminal_fd(slave);
  drain();
  const uint16_t field = 0x1F;
  con_write_attributes(console, &field, 1, ConCoord{4, 2}, nullptr);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[3;5H\x1b[0;97;44m \x1b" "8");
  unsetenv("NO_COLOR");
  con_use_terminal_fd(slave);
}

// A resize and a continue after a stop each make one redraw due; the back
// end draws nothing itself.
TEST_F(TerminalTest, ResizeAndContinueReportARedrawOnce) {
  ASSERT_EQ(con_set_input_mode(posix_handle(slave), kConProcessedInput), 0);  // the handlers
  drain();
  EXPECT_FALSE(con_redraw_due());
  for (int sig : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(sig);
    raise(sig);
    EXPECT_TRUE(con_redraw_due());
    EXPECT_FALSE(con_redraw_due());
  }
  EXPECT_EQ(drain(), "");
  // The resize still reaches the input as its event, with the new size.
  ConInputEvent e;
  ASSERT_EQ(con_read_event(posix_handle(slave), &e), 0);
  EXPECT_EQ(e.kind, kConResizeEvent);
  EXPECT_EQ(e.size.x, 80);
  EXPECT_EQ(e.size.y, 25);
  EXPECT_NE(con_read_event(posix_handle(slave), &e), 0);
}

// A key wait that blocks on the terminal wakes when a redraw becomes due,
// also when the signal reaches another thread than the waiting one (its
// handler wakes the wait through a pipe).
TEST_F(TerminalTest, ARedrawThatBecomesDueWakesTheBlockedWait) {
  ASSERT_EQ(con_set_input_mode(posix_handle(slave), kConProcessedInput), 0);  // the handlers
  drain();
  EXPECT_FALSE(con_redraw_due());
  std::thread resizer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    raise(SIGWINCH);  // handled on this thread
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(con_wait_input(posix_handle(slave), 5000), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  resizer.join();
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  EXPECT_TRUE(con_redraw_due());
}

TEST_F(TerminalTest, ADumbTerminalCannotDraw) {
  const char* saved = getenv("TERM");
  const std::string term = saved != nullptr ? saved : "";
  const struct {
    const char* term;
    bool can_draw;
  } cases[] = {{"dumb", false}, {"xterm-256color", true}, {"tmux", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    con_use_terminal_fd(slave);  // the terminal is looked at when it is opened
    EXPECT_EQ(con_can_draw(), c.can_draw);
    // Not even the reset at the way out goes to a dumb terminal.
    drain();
    con_terminal_restore();
    EXPECT_EQ(drain(), c.can_draw ? "\x1b[0m\x1b[?25h\x1b[0 q" : "");
  }
  unsetenv("TERM");
  con_use_terminal_fd(slave);
  EXPECT_TRUE(con_can_draw());
  if (saved != nullptr) setenv("TERM", term.c_str(), 1);
}

// Unicode cells go out as their UTF-8 bytes, code page bytes through code
// page 437, and a wide character only whole: its right half is no output
// of its own, a run that touches one half carries the other, and a half
// without its partner (or a wide character on the terminal's last column)
// is a blank.
TEST_F(TerminalTest, UnicodeCellsAndWideCharactersGoOutWhole) {
  const ConChar wide = kConCharUnicode | kConCharWide | 0x4E2D;  // 中
  const ConChar cells[5] = {kConCharUnicode | 0xF6, 0x84, wide, kConCharWideRight, 'x'};
  con_write_chars(console, cells, 5, ConCoord{0, 0}, nullptr);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[1;1H\x1b[0;37;40m\xc3\xb6\xc3\xa4\xe4\xb8\xad" "x\x1b" "8");

  struct Case {
    const char* name;
    ConCoord at;
    int n;
    const char* bytes;
  };
  const Case cases[] = {
      {"the right half alone brings its left half", {3, 0}, 1, "\x1b[1;3H\x1b[0;37;40m\xe4\xb8\xad"},
      {"the left half alone brings its right half", {2, 0}, 1, "\x1b[1;3H\x1b[0;37;40m\xe4\xb8\xad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t attrs[1] = {7};
    con_write_attributes(console, attrs, c.n, c.at, nullptr);
    EXPECT_EQ(drain(), std::string("\x1b" "7") + c.bytes + "\x1b" "8");
  }

  // Halves without their partners; the run takes in the blank cells on
  // either side, where the partners would be.
  const ConChar orphans[3] = {kConCharWideRight, 'y', wide};
  con_write_chars(console, orphans, 3, ConCoord{10, 1}, nullptr);
  EXPECT_EQ(drain(), "\x1b" "7\x1b[2;10H\x1b[0;37;40m  y  \x1b" "8");
  const ConChar edge[2] = {wide, kConCharWideRight};
  con_write_chars(console, edge, 2, ConCoord{79, 2}, nullptr);  // the right half on the next row
  EXPECT_EQ(drain(), "\x1b" "7\x1b[3;80H\x1b[0;37;40m \x1b[4;1H \x1b" "8");
}

TEST_F(TerminalTest, RawModeIsSetAndRestored) {
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  Handle in = posix_handle(slave);
  ASSERT_EQ(con_set_input_mode(in, kConProcessedInput | kConWindowInput), 0);
  struct termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_FALSE(raw.c_iflag & ICRNL);
  EXPECT_FALSE(raw.c_iflag & IXON);
  EXPECT_TRUE(raw.c_lflag & ISIG);  // Ctrl+C still interrupts
  ASSERT_EQ(con_set_input_mode(in, kConWindowInput), 0);
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ISIG);
  drain();
  con_terminal_restore();
  struct termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(drain(), "\x1b[0m\x1b[?25h\x1b[0 q");
}

TEST_F(TerminalTest, InterruptRestoresAndEndsWith130) {
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this terminal
  EXPECT_EXIT(
      {
        con_set_input_mode(posix_handle(slave), kConProcessedInput);
        raise(SIGINT);
      },
      ::testing::ExitedWithCode(130), "");
  GTEST_FLAG_SET(death_test_style, style.c_str());
  struct termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);  // the child gave the modes back
  EXPECT_NE(drain().find("\x1b[0m\x1b[?25h\x1b[0 q"), std::string::npos);
}

TEST_F(TerminalTest, KeysTypedOnTheTerminal) {
  Handle in = posix_handle(slave);
  con_set_input_mode(in, kConProcessedInput);
  uint32_t pending = 0;
  con_pending_events(in, &pending);
  EXPECT_EQ(pending, 0u);
  type("\x1b[A");
  ConInputEvent e;
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.scan_code, 72);
  type("\x1b");  // a lone Esc: told apart by the short wait
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.character, 27);
  type("\x1bq");  // Esc and a key together: Alt+q
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.character, 'q');
  EXPECT_EQ(e.key.control_state & kConLeftAlt, kConLeftAlt);
  type("\r");  // Enter arrives as CR in raw mode
  ASSERT_EQ(con_read_event(in, &e), 0);
  EXPECT_EQ(e.key.scan_code, 28);
  EXPECT_FALSE(con_input_ended(in));
  close(master);  // the terminal hangs up
  master = -1;
  EXPECT_NE(con_read_event(in, &e), 0);
  EXPECT_TRUE(con_input_ended(in));
}

TEST(StreamInput, APipeIsDecodedWithoutTiming) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const char bytes[] = "y\n\x1bn\x1b[B";
  ASSERT_EQ(write(fds[1], bytes, sizeof bytes - 1), static_cast<ssize_t>(sizeof bytes - 1));
  close(fds[1]);
  con_use_terminal_fd(-1);  // input from the stream, not a script
  con_stream_reset();
  Handle in = posix_handle(fds[0]);
  uint32_t mode = 0;
  EXPECT_EQ(con_input_mode(in, &mode), 1);  // not a console
  const int want[][2] = {{21, 'y'}, {28, 13}, {1, 27}, {49, 'n'}, {80, 0}};
  for (const auto& w : want) {
    SCOPED_TRACE(w[0]);
    ConInputEvent e;
    ASSERT_EQ(con_read_event(in, &e), 0);
    EXPECT_EQ(e.key.scan_code, w[0]);
    EXPECT_EQ(e.key.character, w[1]);
  }
  EXPECT_TRUE(con_input_ended(in));
  close(fds[0]);
  con_stream_reset();
}

// A wait on a pipe blocks until bytes come, reads nothing itself and ends
// at once while events wait or once the input has ended; with a limit it
// ends when the time is up.
TEST(StreamInput, AWaitBlocksUntilBytesComeAndTakesNone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  con_use_terminal_fd(-1);
  con_stream_reset();
  Handle in = posix_handle(fds[0]);
  auto timed = [&](int limit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(con_wait_input(in, limit), 0);
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_GE(timed(60), std::chrono::milliseconds(50));  // nothing came
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
  });
  EXPECT_GE(timed(-1), std::chrono::milliseconds(90));
  writer.join();
  // The bytes wait for the reads, in their order.
  uint32_t pending = 0;
  EXPECT_EQ(con_pending_events(in, &pending), 0);
  EXPECT_GT(pending, 0u);
  EXPECT_LT(timed(-1), std::chrono::milliseconds(50));
  for (char want : {'a', 'b'}) {
    ConInputEvent e;
    ASSERT_EQ(con_read_event(in, &e), 0);
    EXPECT_EQ(e.key.character, want);
  }
  close(fds[1]);
  EXPECT_LT(timed(-1), std::chrono::milliseconds(50));  // the end of the pipe
  EXPECT_TRUE(con_input_ended(in));
  EXPECT_LT(timed(-1), std::chrono::milliseconds(50));
  close(fds[0]);
  con_stream_reset();
}

std::atomic<int> polls{0};
void count_polls(int) { ++polls; }

// The key wait sleeps on the input instead of polling it: no 1 ms sleep
// while it waits for keys typed later, and the keys come in their order
// with none lost (the second was typed ahead).
TEST(StreamInput, TheKeyWaitBlocksWithoutPollingAndKeepsTypeAhead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  con_use_terminal_fd(-1);
  con_stream_reset();
  const Handle saved = std_in;
  std_in = posix_handle(fds[0]);
  polls = 0;
  os_set_sleep_hook(count_polls);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(write(fds[1], "xy", 2), 2);
  });
  EXPECT_EQ(kbd_wait_key(), 'x');
  writer.join();
  EXPECT_EQ(kbd_wait_key(), 'y');
  EXPECT_EQ(polls.load(), 0);
  os_set_sleep_hook(nullptr);
  std_in = saved;
  close(fds[1]);
  close(fds[0]);
  con_stream_reset();
}

}  // namespace
