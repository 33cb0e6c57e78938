// The real program on a pseudo-terminal, as a user runs it: on every way out
// (normal end, the fatal stops, a crash, Ctrl+C, a termination signal) the
// terminal gets its modes back (tcgetattr before and after) and the cursor
// is shown again (the show-cursor sequence comes after the last hide), and
// the exit code says how the run ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "test/files.h"
#include "test/program.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using test_files::read_file;
using test_files::write_file;

// One step of the user: wait until the terminal shows a text (since the
// last step), then type bytes, send a signal to the program, change a file
// after a pause, or resize the terminal (columns and rows, when not 0).
struct Step {
  std::string wait_for;
  std::string type;
  int signal = 0;
  std::function<void()> change = nullptr;
  int columns = 0;
  int rows = 0;
};

// The terminal the program starts in, and what its environment adds.
struct PtyStart {
  int columns = 80;
  int rows = 25;
  std::vector<std::string> args = {"BASE", "list.lst"};  // behind the program's name
  std::vector<std::pair<std::string, std::string>> env;
  bool channels_to_pipe = false;  // standard output and error to a pipe
};

struct PtyRun {
  int code = -1;  // exit code, or 128 + the signal that ended the program
  std::string screen;  // every byte the program wrote to the terminal
  bool steps_done = false;
  std::string channel_head;  // with channels_to_pipe: the bytes read from the pipe
};

// The terminal modes that raw mode changes.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

// The cursor is visible at the end: the reset (colours, show cursor, default
// shape) came after the last hide. A run that stops before its screen is set
// up has drawn and hidden nothing. (A cell that the blink thread draws after
// the reset saves and restores the terminal's state around itself.)
bool cursor_shown_at_end(const std::string& screen) {
  const size_t hide = screen.rfind("\x1b[?25l");
  if (hide == std::string::npos && screen.find("\x1b" "7") == std::string::npos) return true;
  const size_t reset = screen.rfind("\x1b[0m\x1b[?25h\x1b[0 q");
  if (reset == std::string::npos) return false;
  return hide == std::string::npos || hide < reset;
}

const char kItems[] = "; items\r\n0010,3,12,box,1F4,-,-,-,03/05/2001,09:07,\"Hammer\"\r\n";
const char kGroups[] = "; groups\r\n0100,4,2,kit,0,-,-,-,03/01/2006,10:00,\"Kit\"\r\n";
const char kHead[] = "; tool list 4.20\r\n[Description]\r\nTools.\r\n;;end of head\r\n";
// Every database entry is listed under its database name: no dialog.
const char kAgreeingList[] =
    "[Items]\r\n1 \"Hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n;;end of item\r\n"
    "[Groups]\r\n100 \"Kit\" 2 4 1-Mar-2006 10:00 <1, 1>\r\n";
// The item's name differs: the dialog asks.
const char kDifferingList[] =
    "[Items]\r\n1 \"Claw hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n;;end of item\r\n"
    "[Groups]\r\n100 \"Kit\" 2 4 1-Mar-2006 10:00 <1, 1>\r\n";

class TerminalRestore : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_program::built());
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    dir_ = fs::temp_directory_path() / ("listsync_pty_" + tag) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_file(dir_ / "BASE.inf", "");
    write_file(dir_ / "BASE.itm", kItems);
    write_file(dir_ / "BASE.grp", kGroups);
    write_file(dir_ / "list.lst", std::string(kHead) + kAgreeingList);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs "listsync BASE list.lst" (or start.args) in the folder with the
  // pseudo-terminal as its controlling terminal and standard channels, takes the steps, and
  // waits for the end (at most 30 s, then it is killed). With
  // start.channels_to_pipe, standard output and error go to a pipe instead,
  // whose reader takes the first 5 bytes and goes, as "2>&1 | head -c 5"
  // does.
  PtyRun run(const std::vector<Step>& steps, const PtyStart& start = {}) {
    const bool channels_to_pipe = start.channels_to_pipe;
    PtyRun r;
    int channel[2] = {-1, -1};
    if (channels_to_pipe) {
      EXPECT_EQ(pipe(channel), 0);
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0) return r;
    grantpt(master);
    unlockpt(master);
    const std::string slave_name = ptsname(master);
    auto set_size = [master](int columns, int rows) {
      struct winsize ws = {};
      ws.ws_row = static_cast<unsigned short>(rows);
      ws.ws_col = static_cast<unsigned short>(columns);
      ioctl(master, TIOCSWINSZ, &ws);  // the program's group gets SIGWINCH
    };
    set_size(start.columns, start.rows);
    std::vector<std::string> words = start.args;
    words.insert(words.begin(), "listsync");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The test's own handle on the terminal, to read its modes after the
    // program has gone.
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    termios before{};
    EXPECT_EQ(tcgetattr(slave, &before), 0);
    EXPECT_TRUE(before.c_lflag & ICANON);

    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      int tty = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      if (tty < 0) _exit(120);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(channels_to_pipe ? channel[1] : tty, 1);
      dup2(channels_to_pipe ? channel[1] : tty, 2);
      if (tty > 2) close(tty);
      if (channels_to_pipe) {
        close(channel[0]);
        close(channel[1]);
      }
      close(master);
      close(slave);
      if (chdir(dir_.c_str()) != 0) _exit(121);
      for (const auto& [name, value] : start.env) setenv(name.c_str(), value.c_str(), 1);
      execv(LISTSYNC_BINARY, argv.data());
      _exit(122);
    }

    if (channels_to_pipe) close(channel[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t seen = 0;  // the part of the screen that earlier steps have looked at
    size_t step = 0;
    int status = 0;
    bool ended = false;
    auto last_typed = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) r.screen.append(buf, static_cast<size_t>(n));
      }
      struct pollfd c = {channel[0], POLLIN, 0};
      if (channel[0] >= 0 && poll(&c, 1, 0) > 0) {
        char buf[5];
        ssize_t n = read(channel[0], buf, 5 - r.channel_head.size());
        if (n > 0) r.channel_head.append(buf, static_cast<size_t>(n));
        if (n <= 0 || r.channel_head.size() == 5) {
          close(channel[0]);
          channel[0] = -1;
        }
      }
      if (step < steps.size()) {
        const size_t at = r.screen.find(steps[step].wait_for, seen);
        if (at != std::string::npos) {
          seen = at + steps[step].wait_for.size();
          if (!steps[step].type.empty()) {
            EXPECT_EQ(write(master, steps[step].type.data(), steps[step].type.size()),
                      static_cast<ssize_t>(steps[step].type.size()));
            last_typed = std::chrono::steady_clock::now();
          }
          if (steps[step].signal != 0) kill(pid, steps[step].signal);
          if (steps[step].change) steps[step].change();
          if (steps[step].columns != 0) set_size(steps[step].columns, steps[step].rows);
          ++step;
        }
      }
      if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
      if (ended && step == steps.size()) break;
      // The exit path discards keys that arrive before its wait, so the last
      // key is typed again until the program ends.
      if (!ended && step == steps.size() && !steps.empty() && !steps.back().type.empty() &&
          std::chrono::steady_clock::now() - last_typed > std::chrono::milliseconds(250)) {
        const std::string& again = steps.back().type;
        EXPECT_EQ(write(master, again.data(), again.size()), static_cast<ssize_t>(again.size()));
        last_typed = std::chrono::steady_clock::now();
      }
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end; screen so far:\n" << r.screen;
    }
    // What the program wrote before it ended.
    for (;;) {
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      r.screen.append(buf, static_cast<size_t>(n));
    }
    if (channel[0] >= 0) close(channel[0]);
    r.steps_done = step == steps.size();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    termios after{};
    EXPECT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_modes(before, after)) << "terminal modes not restored";
    EXPECT_TRUE(cursor_shown_at_end(r.screen)) << "cursor not shown at the end";
    close(slave);
    close(master);
    return r;
  }

  fs::path dir_;
};

// The program's title row: the screen is set up and the run is under way.
const char kTitle[] = "bringing a list up to date";
const char kKeyPrompt[] = "Press a key to end listsync.";
// The dialog's question row.
const char kDialogShown[] = "Name in list:";

// What the terminal got after a text: nothing but cells that the blink
// thread drew, each inside its own save and restore of the cursor, which
// leave the cursor where it was, and the echo of the key that the steps
// type again until the program has ended (the terminal echoes once the
// program has given it back: "^C" for Ctrl+C), each on its own line.
bool only_saved_writes_after(const std::string& screen, const std::string& text,
                             const std::string& echo = "") {
  const size_t at = screen.rfind(text);
  if (at == std::string::npos) return false;
  std::string rest = screen.substr(at + text.size());
  while (!rest.empty()) {
    if (!echo.empty() && rest.rfind(echo, 0) == 0) {
      rest.erase(0, echo.size());
      continue;
    }
    if (rest[0] == '\r' || rest[0] == '\n') {
      rest.erase(0, 1);
      continue;
    }
    if (rest.rfind("\x1b" "7", 0) != 0) return false;
    const size_t end = rest.find("\x1b" "8");
    if (end == std::string::npos) return false;
    rest.erase(0, end + 2);
  }
  return true;
}

// The way out on an 80 by 25 terminal: the cursor to the start of the last
// row and a line feed, so that what follows stands below the screen. (The
// terminal's own modes are back by then: a line feed reaches the other side
// as CR LF, and a line that the program ends with CR LF as CR CR LF.)
const char kBelowTheScreen[] = "\x1b[25;1H\r\n";

TEST_F(TerminalRestore, NormalEndAfterTheKeyWait) {
  PtyRun r = run({{kKeyPrompt, "x"}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_THAT(read_file(dir_ / "listsync.out"), HasSubstr("listsync run report"));
  // The shell goes on below the screen, not inside it.
  EXPECT_TRUE(only_saved_writes_after(r.screen, kBelowTheScreen, "x")) << r.screen;
}

// The channels go to a reader that takes five bytes and goes: the broken
// pipe neither ends the run nor stops the update, the terminal is given
// back, and listsync.out is complete.
TEST_F(TerminalRestore, ABrokenPipeOnTheChannelsDoesNotStopTheRun) {
  PtyStart piped;
  piped.channels_to_pipe = true;
  PtyRun r = run({{"the run is complete", "x"}}, piped);
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 0) << r.screen;
  EXPECT_EQ(r.channel_head.size(), 5u);
  const std::string out = read_file(dir_ / "listsync.out");
  EXPECT_THAT(out, HasSubstr("listsync run report"));
  EXPECT_THAT(out, testing::EndsWith(";   groups, new entries added:   0\r\n"));
  EXPECT_FALSE(fs::exists(dir_ / "listsync.tmp"));
}

TEST_F(TerminalRestore, FatalListErrorAfterTheKeyWait) {
  write_file(dir_ / "list.lst", "; tool list 3.10\r\n" + std::string(kAgreeingList));
  PtyRun r = run({{kKeyPrompt, "x"}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.screen, HasSubstr("does not name a list version"));
}

TEST_F(TerminalRestore, FatalDatabaseErrorMidRunAfterTheKeyWait) {
  write_file(dir_ / "BASE.itm", "0010,3,12,box,1F4,-,-,-,03/05/2001,25:07,\"Hammer\"\r\n");
  PtyRun r = run({{kKeyPrompt, "x"}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.screen, HasSubstr("the time (word 10) is not hours:minutes"));
  EXPECT_EQ(read_file(dir_ / "listsync.out"),
            std::string(kHead) + "[Items]\r\n\r\n; *** listsync stopped at list line 6 (an "
                                 "error in the reference database): this file is incomplete "
                                 "***\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "listsync.tmp"));
}

TEST_F(TerminalRestore, IndexMismatchMidRunAfterTheKeyWait) {
  // The index is built right behind the title; the loads follow two
  // one-second pauses later. Item 1's line now names item 3.
  const fs::path items = dir_ / "BASE.itm";
  auto renumber = [items] {
    usleep(300 * 1000);
    std::fstream f(items, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(9);  // behind "; items\r\n"
    f.write("0030", 4);
  };
  PtyRun r = run({{kTitle, "", 0, renumber}, {kKeyPrompt, "x"}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.screen, HasSubstr("index error 3 at entry 0001 (1)"));
}

TEST_F(TerminalRestore, CreateFailureEndsAtOnce) {
  fs::create_directories(dir_ / "listsync.out");
  PtyRun r = run({});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.screen, HasSubstr("listsync: cannot create listsync.out: Is a directory\r"));
}

TEST_F(TerminalRestore, InputHangUpInTheDialogEndsTheRun) {
  write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
  PtyRun r = run({{kDialogShown, "", SIGHUP}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 128 + SIGHUP);
}

TEST_F(TerminalRestore, CtrlCInTheDialogEndsWith130) {
  write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
  const std::string list_before = read_file(dir_ / "list.lst");
  PtyRun r = run({{kDialogShown, "\x03"}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 130);
  EXPECT_EQ(read_file(dir_ / "list.lst"), list_before);
  // What the run wrote before the dialog stays: the head.
  EXPECT_THAT(read_file(dir_ / "listsync.out"), testing::StartsWith(
                                                    "; tool list 4.20\r\n[Description]\r\n"));
}

// Every signal that stops the run in the dialog (item 1, list line 6)
// leaves listsync.out with the lines written so far and the note that says
// why and where the run stopped, takes the side file away, and leaves the
// cursor below the screen with one line that says where the run stopped
// and how to continue it: the last thing on the terminal.
TEST_F(TerminalRestore, EachStopSignalLeavesTheStopNoteAndNoSideFile) {
  const struct {
    const char* type;
    int signal;
    int code;
    const char* reason;
  } cases[] = {
      {"\x03", 0, 130, "interrupted by Ctrl+C"},
      {"", SIGTERM, 128 + SIGTERM, "terminated"},
      {"", SIGHUP, 128 + SIGHUP, "the terminal hung up"},
      {"", SIGQUIT, 128 + SIGQUIT, "told to quit"},
      {"", SIGUSR1, 128 + SIGUSR1, "the signal SIGUSR1"},
      {"", SIGUSR2, 128 + SIGUSR2, "the signal SIGUSR2"},
      {"", SIGALRM, 128 + SIGALRM, "the signal SIGALRM"},
      {"", SIGXCPU, 128 + SIGXCPU, "the signal SIGXCPU"},
      {"", SIGRTMIN + 1, 128 + SIGRTMIN + 1, "the signal SIGRTMIN+1"},
      {"", SIGABRT, 1, "a crash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    fs::remove(dir_ / "listsync.crash");
    write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
    PtyRun r = run({{kDialogShown, c.type, c.signal}});
    EXPECT_TRUE(r.steps_done);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(read_file(dir_ / "listsync.out"),
              std::string(kHead) + "[Items]\r\n\r\n; *** listsync stopped at list line 6 (" +
                  c.reason + "): this file is incomplete ***\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "listsync.tmp"));
    EXPECT_FALSE(fs::exists(dir_ / "listsync.out.part"));
    const std::string stop_line = std::string(kBelowTheScreen) +
                                  "listsync: stopped at list line 6 (" + c.reason +
                                  "); listsync.out is incomplete; continue with: listsync "
                                  "--resume BASE list.lst\r\r\n";
    EXPECT_TRUE(only_saved_writes_after(r.screen, stop_line, c.type[0] == 0 ? "" : "^C"))
        << r.screen;
    EXPECT_EQ(fs::exists(dir_ / "listsync.crash"), c.signal == SIGABRT);
  }
}

TEST_F(TerminalRestore, TerminationSignalMidRun) {
  PtyRun r = run({{kTitle, "", SIGTERM}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 128 + SIGTERM);
}

TEST_F(TerminalRestore, CrashMidRunReportsAndRestores) {
  PtyRun r = run({{kTitle, "", SIGSEGV}});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::exists(dir_ / "listsync.crash"));
  // Wherever the crash came, the output file says that the run stopped.
  EXPECT_THAT(read_file(dir_ / "listsync.out"),
              testing::EndsWith(" (a crash): this file is incomplete ***\r\n"));
  EXPECT_FALSE(fs::exists(dir_ / "listsync.tmp"));
}

// ---- the terminal's size, redraws, NO_COLOR, TERM=dumb -------------------------------

// The clear that every full redraw starts with.
const char kClear[] = "\x1b[2J";
const char kNotice[] = "listsync needs a terminal of at least 80 by 25; this one is";

TEST_F(TerminalRestore, SmallTerminalShowsTheNoticeAndWaitsUntilItIsLargeEnough) {
  PtyStart small;
  small.columns = 60;
  small.rows = 20;
  const std::string list_before = read_file(dir_ / "list.lst");
  PtyRun r = run({{kNotice, ""},
                  // Still too small: the notice with the new size.
                  {"60 by 20", "", 0, nullptr, 70, 24},
                  {"70 by 24", "", 0,
                   [this] {
                     // Nothing is written while the run waits.
                     EXPECT_FALSE(fs::exists(dir_ / "listsync.out"));
                   },
                   80, 25},
                  {kTitle, ""},
                  {kKeyPrompt, "x"}},
                 small);
  EXPECT_TRUE(r.steps_done) << r.screen;
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(read_file(dir_ / "listsync.out"), HasSubstr("listsync run report"));
  EXPECT_EQ(read_file(dir_ / "list.lst"), list_before);
}

TEST_F(TerminalRestore, ResizeInTheDialogRedrawsTheWholeScreen) {
  write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
  PtyRun r = run({{kDialogShown, "", 0, nullptr, 100, 30},
                  {kClear, ""},
                  {kTitle, ""},
                  {kDialogShown, ""},
                  // Smaller than the screen: the notice; large again: all of it.
                  {"Choice:", "", 0, nullptr, 60, 20},
                  {kNotice, ""},
                  {"60 by 20", "", 0, nullptr, 80, 25},
                  {kClear, ""},
                  {kTitle, ""},
                  {kDialogShown, "3"},
                  {kKeyPrompt, "x"}});
  EXPECT_TRUE(r.steps_done) << r.screen;
  EXPECT_EQ(r.code, 0);
  // The answer given after the redraws counts: the list name stays.
  EXPECT_THAT(read_file(dir_ / "listsync.out"), HasSubstr("1 \"Claw hammer\""));
}

TEST_F(TerminalRestore, CtrlLAndAContinueRedrawTheWholeScreen) {
  write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
  PtyRun r = run({{kDialogShown, "\x0c"},
                  {kClear, ""},
                  {kTitle, ""},
                  {kDialogShown, "", SIGCONT},  // as when the shell's fg continues it
                  {kClear, ""},
                  {kTitle, ""},
                  {kDialogShown, "1"},
                  {kKeyPrompt, "x"}});
  EXPECT_TRUE(r.steps_done) << r.screen;
  EXPECT_EQ(r.code, 0);
  // Ctrl+L was no answer: the answer 1 took the database name.
  EXPECT_THAT(read_file(dir_ / "listsync.out"), HasSubstr("1 \"Hammer\""));
}

// --answer=N answers every question, but on a terminal somebody sees the
// screen: the final key wait stays (it ends at once only without one). Half
// a second after the prompt the run still waits, and a termination ends it.
TEST_F(TerminalRestore, AnswerInATerminalKeepsTheFinalKeyWait) {
  write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
  PtyStart start;
  start.args = {"--answer=1", "BASE", "list.lst"};
  PtyRun r = run({{kKeyPrompt, "", 0,
                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }},
                  {"", "", SIGTERM}},
                 start);
  EXPECT_TRUE(r.steps_done) << r.screen;
  EXPECT_EQ(r.code, 128 + SIGTERM) << "the run did not wait for the key";
  const std::string out = read_file(dir_ / "listsync.out");
  EXPECT_THAT(out, HasSubstr("1 \"Hammer\""));  // the answer 1: the database name
  EXPECT_THAT(out, HasSubstr("listsync run report"));
}

TEST_F(TerminalRestore, NoColorRunDrawsNoColour) {
  write_file(dir_ / "list.lst", std::string(kHead) + kDifferingList);
  PtyStart start;
  start.env = {{"NO_COLOR", "1"}};
  PtyRun r = run({{kDialogShown, "1"}, {kKeyPrompt, "x"}}, start);
  EXPECT_TRUE(r.steps_done) << r.screen;
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.screen, testing::Not(testing::ContainsRegex("\x1b\\[0;(3|9)[0-7];")));
  EXPECT_THAT(r.screen, HasSubstr("\x1b[0;7;1m"));  // the choice field
}

TEST_F(TerminalRestore, DumbTerminalEndsWithAMessageBeforeAnythingIsWritten) {
  PtyStart start;
  start.env = {{"TERM", "dumb"}};
  PtyRun r = run({}, start);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.screen, HasSubstr("listsync: the terminal cannot show the 80 by 25 screen (TERM=dumb)\r"));
  EXPECT_THAT(r.screen, testing::Not(HasSubstr("\x1b[")));
  EXPECT_FALSE(fs::exists(dir_ / "listsync.out"));
}

}  // namespace
