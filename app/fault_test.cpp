// Faults around a run: the output file that cannot be created or written, a
// second run in the same folder, the list file deleted and the process
// killed while the run works, the keys ending inside the dialog, and a
// reference file that changes between the index build and the loads. Each
// is checked for its message, its exit code, and a list file and database
// that keep every byte.
//
// The real program runs as a child process (started through the tests'
// launcher, without a terminal or console, so it draws on its in-memory
// console), on Linux and against listsync.exe under wine alike; the index
// faults run in-process as death tests, where the sleep seam marks the
// pause between the index build and the loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "app/main_sequence.h"
#include "app/run_state.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/print.h"
#include "system/file.h"
#include "test/files.h"
#include "test/launch.h"
#include "test/program.h"
#include "test/channel.h"
#include "test/reasons.h"
#include "test/std_handles.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

using test_files::read_file;
using test_files::write_file;

const char kItems[] =
    "; items\r\n"
    "0010,3,12,box,1F4,-,-,-,03/05/2001,09:07,\"Hammer\"\r\n"
    "0020,4,40,box,3E8,-,-,-,12/31/2008,23:59,\"Saw\"\r\n";
const char kGroups[] = "; groups\r\n0100,4,2,kit,0,-,-,-,03/01/2006,10:00,\"Kit\"\r\n";
const char kHead[] = "; tool list 4.20\r\n[Description]\r\nTools.\r\n;;end of head\r\n";
// Every database entry is listed under its database name: no dialog.
const char kAgreeing[] =
    "[Items]\r\n"
    "1 \"Hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n"
    "2 \"Saw\" 40 4 , , 31-Dec-2008 23:59 1000\r\n"
    ";;end of item\r\n"
    "[Groups]\r\n"
    "100 \"Kit\" 2 4 1-Mar-2006 10:00 <1, 1> <2, 3>\r\n";
// The first item's name differs: the dialog asks about it.
const char kDiffering[] =
    "[Items]\r\n"
    "1 \"Claw hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n"
    "2 \"Saw\" 40 4 , , 31-Dec-2008 23:59 1000\r\n"
    ";;end of item\r\n"
    "[Groups]\r\n"
    "100 \"Kit\" 2 4 1-Mar-2006 10:00 <1, 1> <2, 3>\r\n";

const char kReportHeading[] = "; ---- listsync run report ----\r\n";

// Empties the folder, leaving the folders that cannot go: on Windows a
// process's current folder cannot be removed, and a death test's parent
// sits in the run folder while its child sets the test up again.
void empty_folder(const fs::path& dir) {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_directory(ignored)) empty_folder(entry.path());
    fs::remove(entry.path(), ignored);
  }
}

// A folder with the database BASE and the list list.lst; the bytes of the
// four input files are kept to compare after the run.
class FolderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_program::built());
    make_folders();
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  void make_folders() {
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    root_ = fs::temp_directory_path() / ("listsync_fault_" + tag) /
            testing::UnitTest::GetInstance()->current_test_info()->name();
    run_ = root_ / "run";
    aside_ = root_ / "aside";
    fs::create_directories(run_);
    fs::create_directories(aside_);
    empty_folder(root_);
    fs::create_directories(run_);
    fs::create_directories(aside_);
    make_inputs(run_, kAgreeing);
  }

  void make_inputs(const fs::path& dir, const char* entries) {
    write_file(dir / "BASE.inf", "");
    write_file(dir / "BASE.itm", kItems);
    write_file(dir / "BASE.grp", kGroups);
    write_file(dir / "list.lst", std::string(kHead) + entries);
    for (const char* name : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"})
      inputs_[dir / name] = read_file(dir / name);
  }

  // Every input file still holds its bytes (the deleted list excepted).
  void expect_inputs_untouched(const fs::path& deleted = {}) {
    for (const auto& [path, bytes] : inputs_) {
      SCOPED_TRACE(path.string());
      if (path == deleted) {
        EXPECT_FALSE(fs::exists(path)) << "the run made the deleted list again";
        continue;
      }
      EXPECT_EQ(read_file(path), bytes);
    }
  }

  // How the program is started in the run folder (or another one): its
  // arguments, standard input from the file of keys when one is given (the
  // null device when not), its channels in NAME.out and NAME.err beside.
  test_launch::Start start(const std::string& name, const std::vector<std::string>& args,
                           const fs::path& dir = {}) {
    test_launch::Start s;
    s.args = args;
    s.dir = dir.empty() ? run_ : dir;
    s.output = test_launch::Channel::file;
    s.output_file = aside_ / (name + ".out");
    s.error = test_launch::Channel::file;
    s.error_file = aside_ / (name + ".err");
    return s;
  }
  test_launch::Start start_with_keys(const std::string& name, const std::string& keys,
                                     const fs::path& dir = {}) {
    write_file(aside_ / (name + ".keys"), keys);
    test_launch::Start s = start(name, {"BASE", "list.lst"}, dir);
    s.input = test_launch::Channel::file;
    s.input_file = aside_ / (name + ".keys");
    return s;
  }
  // Runs the program to its end and keeps its exit code under the name.
  void run(const test_launch::Start& s, const std::string& name) {
    codes_[name] = test_launch::run(s);
  }
  // Starts the program on BASE list.lst with a pipe on its standard input,
  // through which the test types its keys while it waits.
  bool start_piped(test_launch::Process& p, const std::string& name) {
    test_launch::Start s = start(name, {"BASE", "list.lst"});
    s.input = test_launch::Channel::pipe;
    const bool started = p.start(s);
    EXPECT_TRUE(started) << p.failure();
    return started;
  }
  // Waits (at most 20 s) until the file exists.
  static bool await(const fs::path& file) {
    for (int i = 0; i < 2000; ++i) {
      if (fs::exists(file)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int code(const std::string& name) { return codes_.count(name) ? codes_[name] : -2; }

  std::string err(const std::string& name) { return read_file(aside_ / (name + ".err")); }
  std::string output() { return read_file(run_ / "listsync.out"); }

  fs::path root_, run_, aside_;
  std::map<fs::path, std::string> inputs_;
  std::map<std::string, int> codes_;
};

TEST_F(FolderTest, OutputFileThatCannotBeCreatedStopsAtOnce) {
  // Root may write anywhere; a folder in the output file's place makes the
  // create fail whoever runs the test.
  fs::create_directories(run_ / "listsync.out");
  run(start("r", {"BASE", "list.lst"}), "r");
  EXPECT_EQ(code("r"), 1);
  // The system's reason: on Windows in the words of its message table.
  const std::string reason = os_path_separator() == '/'
                                 ? "Is a directory"
                                 : test_reasons::create_failure((run_ / "listsync.out").string());
  EXPECT_EQ(err("r"), test_channel::lines("listsync: cannot create listsync.out: " + reason + "\n"));
  EXPECT_TRUE(fs::is_directory(run_ / "listsync.out"));
  EXPECT_TRUE(fs::is_empty(run_ / "listsync.out"));
  EXPECT_FALSE(fs::exists(run_ / "listsync.tmp"));
  expect_inputs_untouched();
}

// A write that the system refuses (here past the file size limit; a full
// disk is the same to the run) stops the run with the file's name and the
// system's reason, and the output still ends with its stop note: the
// file's last bytes make room for it. The limit lies above the index file's
// size and below the output's.
TEST_F(FolderTest, OutputBeyondTheFileSizeLimitEndsWithTheMessageAndTheStopNote) {
  if (!test_launch::has_file_size_limit()) {
    GTEST_SKIP() << "wine gives a process no limit on the size of the files it writes (ulimit -f)";
  }
  std::string head = "; tool list 4.20\r\n";
  for (int i = 0; i < 300; ++i) head += "; " + std::string(998, 'h') + "\r\n";
  write_file(run_ / "list.lst", head + ";;end of head\r\n" + kAgreeing);
  inputs_[run_ / "list.lst"] = read_file(run_ / "list.lst");
  constexpr int kLimitBlocks = 250;  // ulimit -f counts 1,024 bytes
  test_launch::Start limited = start("r", {"BASE", "list.lst"});
  limited.file_size_limit = kLimitBlocks * 1024LL;
  run(limited, "r");
  EXPECT_EQ(code("r"), 1);
  // The file and the system's reason, nothing of the program's inside; then
  // where the run stopped and how it goes on.
  EXPECT_THAT(err("r"),
              AllOf(HasSubstr(test_channel::lines(
                        "listsync: cannot write listsync.out.part: File too large\n")),
                    testing::EndsWith(test_channel::lines(
                        "(a fatal error); listsync.out is incomplete; continue with: listsync "
                        "--resume BASE list.lst\n"))));
  const std::string out = output();
  EXPECT_EQ(out.size(), kLimitBlocks * 1024u);
  EXPECT_THAT(out, AllOf(StartsWith("; tool list 4.20\r\n; hhh"),
                         testing::MatchesRegex("(.|\r|\n)*\r\n; \\*\\*\\* listsync stopped at list "
                                               "line [0-9]+ \\(a fatal error\\): this file is "
                                               "incomplete \\*\\*\\*\r\n")));
  EXPECT_FALSE(fs::exists(run_ / "listsync.out.part"));
  EXPECT_FALSE(fs::exists(run_ / "listsync.tmp"));
  expect_inputs_untouched();
}

// A link planted under any of the run's own names never has the run write
// through it: what it points to keeps its bytes. The output, the index and
// the log are made new in the link's place; the temporary names are
// cleared; listsync.tmp and listsync.log.1, which the run did not make, stay
// as they are (the side file takes a name of its own).
TEST_F(FolderTest, ALinkUnderEachOwnNameIsReplacedOrLeftButNeverFollowed) {
  const struct {
    const char* name;
    bool replaced;  // a file of the run's stands there afterwards
    bool left;      // the link is still there
  } cases[] = {
      {"listsync.out", true, false},      {"listsync.out.part", false, false},
      {"listsync.tmp", false, true},      {"listsync.idx", true, false},
      {"listsync.log", true, false},      {"listsync.log.part", false, false},
      {"listsync.log.1", false, true},
  };
  std::error_code no_links;
  fs::create_symlink(aside_, run_ / "probe", no_links);
  if (no_links) GTEST_SKIP() << "the file system makes no links";
  fs::remove(run_ / "probe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = aside_ / "target";
    write_file(target, "the user's file\n");
    std::error_code ignored;
    for (const auto& other : cases) fs::remove(run_ / other.name, ignored);
    fs::create_symlink(target, run_ / c.name);
    run(start("r", {"BASE", "list.lst"}), "r");
    EXPECT_EQ(code("r"), 0) << err("r");
    EXPECT_EQ(read_file(target), "the user's file\n");
    EXPECT_EQ(fs::is_symlink(run_ / c.name), c.left);
    if (c.replaced) {
      EXPECT_TRUE(fs::is_regular_file(run_ / c.name));
    }
    if (!c.replaced && !c.left) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(run_ / c.name)));
    }
    EXPECT_THAT(output(), HasSubstr(kReportHeading));
    EXPECT_FALSE(fs::exists(run_ / "listsync.tmp.1"));
    expect_inputs_untouched();
  }
  // The crash report file, which only a crash writes: a fault signal while
  // the dialog waits.
  make_inputs(run_, kDiffering);
  const fs::path target = aside_ / "target";
  write_file(target, "the user's file\n");
  std::error_code ignored;
  for (const auto& other : cases) fs::remove(run_ / other.name, ignored);
  fs::create_symlink(target, run_ / "listsync.crash");
  if (!test_launch::has_signals()) {
    GTEST_SKIP() << "the system has no POSIX signals to send a fault signal with (kill -SEGV)";
  }
  {
    test_launch::Process p;
    ASSERT_TRUE(start_piped(p, "c"));
    ASSERT_TRUE(await(run_ / "listsync.idx"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.signal(SIGSEGV);
    codes_["c"] = p.wait(60000);
  }
  EXPECT_EQ(code("c"), 1);
  EXPECT_EQ(read_file(target), "the user's file\n");
  EXPECT_FALSE(fs::is_symlink(run_ / "listsync.crash"));
  EXPECT_THAT(read_file(run_ / "listsync.crash"),
              testing::ContainsRegex("Signal:          SIGSEGV sent by process [0-9]+\r\n"));
  EXPECT_THAT(output(), testing::EndsWith(" (a crash): this file is incomplete ***\r\n"));
  expect_inputs_untouched();
}

TEST_F(FolderTest, SecondRunInTheSameFolderIsRefusedAndTheFirstCompletes) {
  make_inputs(run_, kDiffering);
  // Another database and list in the same folder: only the output files
  // are shared with the first run.
  write_file(run_ / "OTHER.inf", "");
  write_file(run_ / "OTHER.itm", kItems);
  write_file(run_ / "OTHER.grp", kGroups);
  write_file(run_ / "other.lst", std::string(kHead) + kAgreeing);
  {
    // The first run waits in the dialog for keys from a pipe.
    test_launch::Process first;
    ASSERT_TRUE(start_piped(first, "first"));
    ASSERT_TRUE(await(run_ / "listsync.tmp"));
    run(start("same", {"BASE", "list.lst"}), "same");
    run(start("other", {"OTHER", "other.lst"}), "other");
    // Answer 3 (keep the list name), then end the input.
    first.write_input("3");
    first.close_input();
    codes_["first"] = first.wait(60000);
  }
  EXPECT_EQ(code("same"), 1);
  EXPECT_EQ(err("same"), test_channel::lines("listsync: cannot open the reference file " +
                                              test_launch::shown_path(run_, "BASE", ".inf") +
                                              ": in use by another process\n"));
  EXPECT_EQ(code("other"), 1);
  EXPECT_EQ(err("other"), test_channel::lines(
                              "listsync: cannot read listsync.log.part: in use by another process\n"));
  EXPECT_EQ(code("first"), 0) << err("first");
  const std::string out = output();
  EXPECT_THAT(out, StartsWith(std::string(kHead) + "[Items]\r\n1 \"Claw hammer\""));
  EXPECT_THAT(out, HasSubstr(kReportHeading));
  expect_inputs_untouched();
}

TEST_F(FolderTest, ListDeletedDuringTheRunGivesTheSameOutput) {
  // The same run in a second folder, undisturbed, gives the output to
  // compare with.
  const fs::path quiet = root_ / "quiet";
  fs::create_directories(quiet);
  make_inputs(quiet, kDiffering);
  make_inputs(run_, kDiffering);
  run(start_with_keys("quiet", "3", quiet), "quiet");
  {
    // The run waits in the dialog for keys from a pipe while its list goes.
    test_launch::Process p;
    ASSERT_TRUE(start_piped(p, "r"));
    ASSERT_TRUE(await(run_ / "listsync.idx"));
    std::error_code held;
    fs::remove(run_ / "list.lst", held);
    if (held) {
      p.kill();
      GTEST_SKIP() << "the system deletes no file that a program holds open (" << held.message()
                   << ")";
    }
    p.write_input("3");
    p.close_input();
    codes_["r"] = p.wait(60000);
  }
  EXPECT_EQ(code("quiet"), 0) << err("quiet");
  EXPECT_EQ(code("r"), 0) << err("r");
  EXPECT_THAT(output(), HasSubstr(kReportHeading));
  EXPECT_EQ(output(), read_file(quiet / "listsync.out"));
  EXPECT_EQ(err("r"), err("quiet"));
  expect_inputs_untouched(run_ / "list.lst");
}

TEST_F(FolderTest, RunKilledMidPassLeavesItsInputsAndTheNextRunWorks) {
  make_inputs(run_, kDiffering);
  // The output and the log of an earlier run, which the killed one leaves
  // as they were.
  write_file(run_ / "listsync.out", "an earlier output\r\n");
  write_file(run_ / "listsync.log", "an earlier log\r\n");
  // The run is killed (SIGKILL; TerminateProcess on Windows) while it waits
  // in the dialog for a key from a pipe.
  {
    test_launch::Process p;
    ASSERT_TRUE(start_piped(p, "k"));
    ASSERT_TRUE(await(run_ / "listsync.idx"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.kill();
    codes_["k"] = p.wait(60000);
  }
  EXPECT_EQ(code("k"), 128 + 9);
  expect_inputs_untouched();
  EXPECT_EQ(output(), "an earlier output\r\n");
  EXPECT_EQ(read_file(run_ / "listsync.log"), "an earlier log\r\n");
  // What was written stays under the name that says it is partial: the
  // head at least.
  EXPECT_THAT(read_file(run_ / "listsync.out.part"), StartsWith(kHead));
  EXPECT_TRUE(fs::exists(run_ / "listsync.tmp"));
  // The files the killed run left behind do not disturb the next one, and
  // its side file, which no handler could remove, is not touched.
  run(start_with_keys("r", "3"), "r");
  EXPECT_EQ(code("r"), 0) << err("r");
  EXPECT_THAT(output(), AllOf(StartsWith(kHead), HasSubstr(kReportHeading)));
  EXPECT_FALSE(fs::exists(run_ / "listsync.out.part"));
  EXPECT_FALSE(fs::exists(run_ / "listsync.log.part"));
  EXPECT_TRUE(fs::exists(run_ / "listsync.tmp"));
  EXPECT_FALSE(fs::exists(run_ / "listsync.tmp.1"));
  // The earlier log was no log of this program: it is kept, not replaced.
  EXPECT_EQ(read_file(run_ / "listsync.log.1"), "an earlier log\r\n");
  expect_inputs_untouched();
}

TEST_F(FolderTest, PipedKeysEndingInsideTheDialogStopTheRunKeepingTheOutput) {
  make_inputs(run_, kDiffering);
  // No key at all (the choice waits), and "D" (the field editor waits).
  const char* key_texts[] = {"", "D"};
  for (const char* keys : key_texts) {
    SCOPED_TRACE(keys);
    run(start_with_keys("r", keys), "r");
    EXPECT_EQ(code("r"), 1);
    EXPECT_THAT(err("r"), HasSubstr(test_channel::lines(
                              "listsync: keyboard input ended while waiting for a key\n")));
    // The lines in front of the entry in question were written, then the
    // note that the run stopped there.
    EXPECT_EQ(output(), std::string(kHead) + "[Items]\r\n"
                            "\r\n; *** listsync stopped at list line 6 (the keys ran out): "
                            "this file is incomplete ***\r\n");
    EXPECT_FALSE(fs::exists(run_ / "listsync.tmp"));
    expect_inputs_untouched();
  }
}

// Started with its standard channels closed (as cron or a service may start
// it), the run opens no file of its own on them: the reference file does
// not become the keyboard, and the first question ends the run as an empty
// input does instead of waiting for ever.
TEST_F(FolderTest, ClosedStandardChannelsActAsEmptyOnes) {
  make_inputs(run_, kDiffering);
  const struct {
    const char* closed;
    bool err_open;
  } cases[] = {{"the standard input", true}, {"all three", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closed);
    test_launch::Start s = start("c", {"BASE", "list.lst"});
    s.input = test_launch::Channel::closed;
    if (!c.err_open) {
      s.output = test_launch::Channel::closed;
      s.error = test_launch::Channel::closed;
      fs::remove(aside_ / "c.err");
    }
    run(s, "c");
    EXPECT_EQ(code("c"), 1);
    if (c.err_open) {
      EXPECT_THAT(err("c"), HasSubstr(test_channel::lines(
                                "listsync: keyboard input ended while waiting for a key\n")));
    }
    EXPECT_EQ(output(), std::string(kHead) + "[Items]\r\n"
                            "\r\n; *** listsync stopped at list line 6 (the keys ran out): "
                            "this file is incomplete ***\r\n");
    EXPECT_FALSE(fs::exists(run_ / "listsync.tmp"));
    expect_inputs_untouched();
  }
}

// Without a terminal the signals that end a run leave the same note as on
// one, and take the side file away; while the dialog waits, and so when
// the signal comes, the file holds every line written so far.
TEST_F(FolderTest, OutputHoldsEveryLineWhileTheDialogWaitsAndTerminationLeavesTheStopNote) {
  if (!test_launch::has_signals()) {
    GTEST_SKIP() << "the system has no POSIX signals to end the run with (SIGTERM), and holds "
                    "listsync.out.part unshared while the run waits";
  }
  make_inputs(run_, kDiffering);
  const std::string so_far = std::string(kHead) + "[Items]\r\n";
  std::string waiting;
  {
    test_launch::Process p;
    ASSERT_TRUE(start_piped(p, "t"));
    // The dialog waits for its key with nothing more to write: the lines so
    // far reach the file while it waits (at most 20 s).
    for (int i = 0; i < 2000 && waiting != so_far; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      waiting = read_file(run_ / "listsync.out.part");
    }
    p.signal(SIGTERM);
    codes_["t"] = p.wait(60000);
  }
  EXPECT_EQ(waiting, so_far);
  EXPECT_EQ(code("t"), 128 + 15);
  EXPECT_EQ(output(), so_far +
                          "\r\n; *** listsync stopped at list line 6 (terminated): this file is "
                          "incomplete ***\r\n");
  EXPECT_THAT(err("t"), testing::EndsWith(test_channel::lines(
                            "listsync: stopped at list line 6 (terminated); listsync.out is "
                            "incomplete; continue with: listsync --resume BASE list.lst\n")));
  EXPECT_FALSE(fs::exists(run_ / "listsync.out.part"));
  EXPECT_FALSE(fs::exists(run_ / "listsync.tmp"));
  expect_inputs_untouched();
}

TEST_F(FolderTest, AFatalListErrorKeepsEveryLineWrittenBeforeIt) {
  // The second item's grade is no number: the run stops at that line.
  make_inputs(run_,
              "[Items]\r\n"
              "1 \"Hammer\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n"
              "2 \"Saw\" 40 x , , 31-Dec-2008 23:59 1000\r\n"
              ";;end of item\r\n");
  run(start("r", {"BASE", "list.lst"}), "r");
  EXPECT_EQ(code("r"), 1);
  EXPECT_THAT(err("r"), HasSubstr("Grade error (line 7)"));
  EXPECT_EQ(output(), std::string(kHead) +
                          "[Items]\r\n"
                          "1 \"Hammer\"  10   3 L  , A,  5-Mar-2001 09:07        500 ; (1)\r\n"
                          "\r\n; *** listsync stopped at list line 7 (an error in the list file): "
                          "this file is incomplete ***\r\n");
  expect_inputs_untouched();
}

// ---- the reference file changes between the index build and the loads ---------------

std::thread::id main_thread;
fs::path changed_file;
std::string changed_bytes;
Handle* changed_handle = nullptr;  // the run's handle of the changed file
int changed_mode = 0;              // and the mode in which the run holds it
bool changed = false;

// The first one-second pause of the main thread follows the first index
// build: the moment the file changes under the run. The run's handle is
// closed for the write (the file is held without sharing) and the file
// opened again as the run holds it.
void change_at_pause(int ms) {
  if (std::this_thread::get_id() != main_thread) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 2 ? 2 : ms));
    return;
  }
  if (ms == 1000 && !changed && fs::exists("listsync.idx")) {
    changed = true;
    file_close(*changed_handle);
    {
      std::fstream f(changed_file, std::ios::binary | std::ios::in | std::ios::out);
      f.write(changed_bytes.data(), static_cast<std::streamsize>(changed_bytes.size()));
    }
    file_open(changed_file.string().c_str(), changed_mode, changed_handle);
  }
}

[[noreturn]] void run_in_child() {
  main_thread = std::this_thread::get_id();
  os_set_sleep_hook(change_at_pause);
  con_use_virtual();
  static char program[] = "listsync", base[] = "BASE", list[] = "list.lst";
  static char* argv[] = {program, base, list, nullptr};
  os_set_args(3, argv);
  std_handles_init();
  test_std_handles::report_on_both_channels();
  kbd_input_mode();
  kbd_processed_input();
  run_main();
  os_exit(99);
}

class IndexFault : public FolderTest {
 protected:
  void SetUp() override {
    make_folders();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    old_dir_ = fs::current_path();
    fs::current_path(run_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    FolderTest::TearDown();
  }
  fs::path old_dir_;
};

TEST_F(IndexFault, EachMismatchStopsTheRunWithItsCode) {
  // Item 1's line starts at byte 9 of BASE.itm; its slot is bytes 3-5 of
  // the index file.
  const struct {
    int code;
    const char* file;
    Handle* handle;
    int mode;
    std::string bytes;  // written over the start of the file
  } cases[] = {
      {1, "listsync.idx", &run_files.index, 2, std::string(6, '\xFF')},  // the slot is gone
      {2, "BASE.itm", &run_files.simple_ref, 0, "; items\r\nx010"},     // no number at the slot
      {3, "BASE.itm", &run_files.simple_ref, 0, "; items\r\n0030"},     // another number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    changed_file = run_ / c.file;
    changed_handle = c.handle;
    changed_mode = c.mode;
    changed_bytes = c.bytes;
    changed = false;
    const std::string message = test_channel::lines(
        "\nlistsync: index error " + std::to_string(c.code) +
        " at entry 0001 (1): the index file does not match the reference file\n");
    EXPECT_EXIT(run_in_child(), testing::ExitedWithCode(1),
                AllOf(HasSubstr(message), HasSubstr("Press a key to end listsync.")));
    // The head and the lines before the entry were written; the list is as
    // it was, and the database holds only what the test wrote into it. (The
    // child made the folder anew: absolute paths.)
    EXPECT_EQ(output(), std::string(kHead) + "[Items]\r\n"
                            "\r\n; *** listsync stopped at list line 6 (the entry index does "
                            "not match the reference database): this file is incomplete ***\r\n");
    EXPECT_EQ(read_file(run_ / "list.lst"), std::string(kHead) + kAgreeing);
    const std::string items = read_file(run_ / "BASE.itm");
    if (c.code == 1) {
      EXPECT_EQ(items, kItems);
    } else {
      EXPECT_EQ(items, c.bytes + std::string(kItems).substr(c.bytes.size()));
    }
  }
}

}  // namespace
