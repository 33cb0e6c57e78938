// Unattended runs (--answer), the decisions log and --resume, on the real
// program: each run is a child process in a folder of its own, started
// through the tests' launcher without a terminal or console (so its pauses
// are skipped), with its keys from a file or a pipe; on Linux and against
// listsync.exe under wine alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "test/files.h"
#include "test/launch.h"
#include "test/program.h"
#include "test/channel.h"
#include "test/reasons.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using test_files::read_file;
using test_files::write_file;
using test_launch::shown_path;

struct Outcome {
  int code;
  std::string err;
  double seconds;  // wall time
};

// The listsync.out text in front of the run report, which names the options.
std::string before_report(const std::string& out) {
  return out.substr(0, out.find("; ---- listsync run report ----"));
}

// The lines of a text (CR LF ends), without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The decision lines of a log: all but the first line and the end line of
// a run that finished.
std::vector<std::string> decisions_of(const std::string& log) {
  std::vector<std::string> lines = lines_of(log);
  if (!lines.empty()) lines.erase(lines.begin());
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("listsync end\t"); });
  return lines;
}

// The end line of a finished run: "listsync end", a tab, the date and time.
const testing::Matcher<std::string> kEndLine =
    testing::MatchesRegex("listsync end\t[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");

class DecisionLogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_program::built());
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    root_ = fs::temp_directory_path() / ("listsync_log_" + tag) /
            testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    aside_ = root_ / "aside";
    fs::create_directories(aside_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // A folder holding a copy of the bundled example.
  fs::path example(const std::string& name) {
    fs::path dir = root_ / name;
    fs::create_directories(dir);
    for (const char* file : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"})
      fs::copy_file(fs::path(LISTSYNC_SOURCE_DIR) / "examples" / file, dir / file);
    return dir;
  }

  // How the program starts in dir with the arguments (plain words, a blank
  // between them), its error channel into a file beside.
  test_launch::Start start(const fs::path& dir, const std::string& args) {
    test_launch::Start s;
    std::istringstream in(args);
    for (std::string w; in >> w;) s.args.push_back(w);
    s.dir = dir;
    s.error = test_launch::Channel::file;
    s.error_file = aside_ / "err";
    return s;
  }
  // Runs the program with the keys on standard input; no terminal.
  Outcome run(const fs::path& dir, const std::string& args, const std::string& keys) {
    write_file(aside_ / "keys", keys);
    test_launch::Start s = start(dir, args);
    s.input = test_launch::Channel::file;
    s.input_file = aside_ / "keys";
    const auto started = std::chrono::steady_clock::now();
    const int code = test_launch::run(s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    return {code, read_file(aside_ / "err"), took.count()};
  }

  // Waits (at most 20 s) until the file exists.
  static bool await(const fs::path& file) {
    for (int i = 0; i < 2000 && !fs::exists(file); ++i) pause(10);
    return fs::exists(file);
  }
  static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Whether another process may read a file while the program holds it, as
  // its own opens hold a file (on POSIX a lock that keeps out only other
  // runs; on Windows no sharing at all).
  bool readable_while_held() {
    write_file(aside_ / "held", "x");
    Handle h = kInvalidHandle;
    if (os_open((aside_ / "held").string().c_str(), 0, &h) != 0) return false;
    const bool readable = read_file(aside_ / "held") == "x";
    os_close(h);
    return readable;
  }

  fs::path root_;
  fs::path aside_;
};

// The example asks six questions: items 2 and 5 differ, items 4 and 6 are
// new, group 200 has an empty name, group 300 is new.
constexpr const char* kWholeKeys = "1313120";

TEST_F(DecisionLogTest, AnswerRunsUnattendedAndGivesWhatTypingTheChoiceGives) {
  const fs::path typed = example("typed");
  ASSERT_EQ(run(typed, "BASE list.lst", "111111").code, 0);

  const fs::path answered = example("answered");
  // The seconds of a run of the program with the arguments, standard input
  // on the null device. (A build with ThreadSanitizer would sleep a second at the
  // exit of a process with threads, to catch races there: not here.)
  int code = -1;
  auto timed = [&](const std::string& args) {
    test_launch::Start s = start(answered, args);
    s.environment.push_back("TSAN_OPTIONS=atexit_sleep_ms=0");
    const auto started = std::chrono::steady_clock::now();
    code = test_launch::run(s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    return took.count();
  };
  // What starting the program costs by itself (much more under a
  // sanitizer) does not count against the run.
  const double start_up = timed("--version");
  const double took = timed("--answer=1 BASE list.lst");
  EXPECT_EQ(code, 0) << read_file(aside_ / "err");
  EXPECT_LT(took - start_up, 1.0);
  // Nobody is asked for the final key.
  EXPECT_THAT(read_file(aside_ / "err"), Not(HasSubstr("Press a key")));

  const std::string out = read_file(answered / "listsync.out");
  EXPECT_EQ(before_report(out), before_report(read_file(typed / "listsync.out")));
  EXPECT_THAT(out, HasSubstr("; --answer=1: every name question answered with choice 1\r\n"));
  // Automatic answers are logged like typed ones, but say where they came from.
  EXPECT_THAT(decisions_of(read_file(answered / "listsync.log")),
              ElementsAre("items\tupdate\t0002\t\"Screwdrivers\"\t\"Screwdriver set\"\t1\tanswer\t"
                          "\"Screwdriver set\"",
                          HasSubstr("\t0005\t"), HasSubstr("\t0004\t"), HasSubstr("\t0006\t"),
                          HasSubstr("\t0200\t"), HasSubstr("\t0300\t")));
}

TEST_F(DecisionLogTest, LogNamesEveryDecisionWithItsDatabaseNameAndTheNameWritten) {
  const fs::path dir = example("whole");
  ASSERT_EQ(run(dir, "BASE list.lst", kWholeKeys).code, 0);
  const std::vector<std::string> lines = lines_of(read_file(dir / "listsync.log"));
  ASSERT_EQ(lines.size(), 8u);
  // The run finished: its end line closes the log.
  EXPECT_THAT(lines.back(), kEndLine);
  EXPECT_THAT(lines[0], AllOf(StartsWith("listsync decisions\t"),
                              HasSubstr("\tlist\t\"" + shown_path(dir, "list.lst") + "\"\t"),
                              HasSubstr("\titems\t\"" + shown_path(dir, "BASE", ".itm") + "\"\t"),
                              HasSubstr("\tgroups\t\"" + shown_path(dir, "BASE", ".grp") + "\"\t")));
  EXPECT_THAT(
      decisions_of(read_file(dir / "listsync.log")),
      ElementsAre(
          "items\tupdate\t0002\t\"Screwdrivers\"\t\"Screwdriver set\"\t1\ttyped\t\"Screwdriver set\"",
          "items\tupdate\t0005\t\"Drill\"\t\"Electric drill\"\t3\ttyped\t\"Drill\"",
          "items\tnew\t0004\t\"\"\t\"Screws 4x40\"\t1\ttyped\t\"Screws 4x40\"",
          // A declined entry: choice 3 of a new entry, nothing written.
          "items\tnew\t0006\t\"\"\t\"Spirit level\"\t3\ttyped\t\"\"",
          "groups\tupdate\t0200\t\"\"\t\"Fixing kit\"\t1\ttyped\t\"Fixing kit\"",
          "groups\tnew\t0300\t\"\"\t\"Workshop kit\"\t2\ttyped\t\"{Workshop kit}\""));
}

TEST_F(DecisionLogTest, StoppedRunResumedGivesTheWholeRunsOutputAndLog) {
  const struct {
    const char* whole;    // the keys of the whole run
    const char* stopped;  // the keys of the run that stops when they end
    const char* rest;     // the keys of the resumed run
    const char* taken;    // what its report says
  } cases[] = {
      {kWholeKeys, "13", "13120", "2 decisions"},
      // K keeps the list names: item 5 is then kept without a question.
      {"K13120", "K", "13120", "2 decisions"},
      // Q answers item 2 and, automatically, item 5 with choice 1.
      {"Q13120", "Q", "13120", "2 decisions"},
      // T, the last automatic answer: list name and database name in braces.
      {"T13120", "T", "13120", "2 decisions"},
      // Stopped in the second pass.
      {kWholeKeys, "13131", "20", "5 decisions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stopped) + " + " + c.rest);
    fs::remove_all(root_ / "whole");
    fs::remove_all(root_ / "resumed");
    const fs::path whole = example("whole");
    ASSERT_EQ(run(whole, "BASE list.lst", c.whole).code, 0);

    const fs::path dir = example("resumed");
    Outcome stopped = run(dir, "BASE list.lst", c.stopped);
    EXPECT_EQ(stopped.code, 1);
    EXPECT_THAT(stopped.err, HasSubstr("keyboard input ended"));

    Outcome resumed = run(dir, "--resume BASE list.lst", c.rest);
    EXPECT_EQ(resumed.code, 0) << resumed.err;
    const std::string out = read_file(dir / "listsync.out");
    EXPECT_EQ(before_report(out), before_report(read_file(whole / "listsync.out")));
    EXPECT_THAT(out, HasSubstr(std::string("; --resume: ") + c.taken +
                               " taken again from listsync.log\r\n"));
    // The resumed run logs the decisions it took again too.
    EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")),
              decisions_of(read_file(whole / "listsync.log")));
  }
}

TEST_F(DecisionLogTest, ResumeAgainstAChangedDatabaseAsksFromTheFirstDecisionThatDiffers) {
  const fs::path dir = example("changed");
  ASSERT_EQ(run(dir, "BASE list.lst", "13").code, 1);
  std::string items = read_file(dir / "BASE.itm");
  const std::string drill = "\"Electric drill\"";
  items.replace(items.find(drill), drill.size(), "\"Cordless drill\"");
  write_file(dir / "BASE.itm", items);

  // Item 2 is taken again; item 5 is asked (1: the database's new name).
  Outcome resumed = run(dir, "--resume BASE list.lst", "113120");
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  const std::string out = read_file(dir / "listsync.out");
  EXPECT_THAT(out, AllOf(HasSubstr("2 \"Screwdriver set\""), HasSubstr("5 \"Cordless drill\""),
                         HasSubstr("; --resume: 1 decision taken again from listsync.log\r\n")));
  const std::vector<std::string> lines = lines_of(read_file(dir / "listsync.log"));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2],
            "items\tupdate\t0005\t\"Drill\"\t\"Cordless drill\"\t1\ttyped\t\"Cordless drill\"");
  // The earlier decision for item 5 was not taken again: it is not lost,
  // but stays behind the run's end line, still to take.
  EXPECT_THAT(lines[7], kEndLine);
  EXPECT_EQ(lines[8], "items\tupdate\t0005\t\"Drill\"\t\"Electric drill\"\t3\ttyped\t\"Drill\"");
}

// A decision taken back leaves the log at once: a run that stops at the
// question it brought back keeps the decisions before it only, and
// --resume goes on from there.
TEST_F(DecisionLogTest, ADecisionTakenBackLeavesTheLogAndResumeGoesOnWithoutIt) {
  const fs::path whole = example("whole");
  ASSERT_EQ(run(whole, "BASE list.lst", kWholeKeys).code, 0);
  const fs::path dir = example("taken_back");
  // 1 for item 2, 1 for item 5, then U at item 4: item 5 is asked again,
  // and the keys run out there.
  Outcome stopped = run(dir, "BASE list.lst", "11U");
  EXPECT_EQ(stopped.code, 1);
  EXPECT_THAT(decisions_of(read_file(dir / "listsync.log")),
              ElementsAre("items\tupdate\t0002\t\"Screwdrivers\"\t\"Screwdriver set\"\t1\ttyped\t"
                          "\"Screwdriver set\""));
  Outcome resumed = run(dir, "--resume BASE list.lst", std::string(kWholeKeys).substr(1));
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(before_report(read_file(dir / "listsync.out")),
            before_report(read_file(whole / "listsync.out")));
  EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")),
            decisions_of(read_file(whole / "listsync.log")));
}

// A resumed run may take back decisions that it took again from the
// earlier log; the run report then counts those that stand.
TEST_F(DecisionLogTest, TakingBackAResumedDecisionCountsOnlyThoseThatStand) {
  const fs::path whole = example("whole");
  ASSERT_EQ(run(whole, "BASE list.lst", kWholeKeys).code, 0);
  const fs::path dir = example("resumed");
  ASSERT_EQ(run(dir, "BASE list.lst", "11").code, 1);  // item 5 chose 1
  // Both are taken again; U at item 4 takes item 5's back, which then gets
  // the 3 of the whole run.
  Outcome resumed = run(dir, "--resume BASE list.lst", "U" + std::string(kWholeKeys).substr(1));
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  const std::string out = read_file(dir / "listsync.out");
  EXPECT_EQ(before_report(out), before_report(read_file(whole / "listsync.out")));
  EXPECT_THAT(out, HasSubstr("; --resume: 1 decision taken again from listsync.log\r\n"));
  EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")),
            decisions_of(read_file(whole / "listsync.log")));
}

TEST_F(DecisionLogTest, NamesWithQuotesCommasTabsAndUtf8ReadBack) {
  const fs::path dir = root_ / "names";
  fs::create_directories(dir);
  write_file(dir / "BASE.inf", "");
  write_file(dir / "BASE.itm",
             "0010,3,12,box,1F4,-,-,-,03/05/2001,09:07,\"Saw, \"fine\" \xC3\xBC\"\r\n"
             "0020,3,12,box,1F4,-,-,-,03/05/2001,09:07,\"Plane\"\r\n");
  write_file(dir / "BASE.grp", "");
  write_file(dir / "list.lst",
             "; list 4.20\r\n;;end of head\r\n"
             "1 \"S\xC3\xA4ge \"alt\",\t2\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n"
             "2 \"Hobel\" 10 3 L, A, 5-Mar-2001 09:07 500\r\n"
             ";;end of item\r\n");
  const fs::path whole = root_ / "whole";
  fs::create_directories(whole);
  for (const char* file : {"BASE.inf", "BASE.itm", "BASE.grp", "list.lst"})
    fs::copy_file(dir / file, whole / file);
  ASSERT_EQ(run(whole, "BASE list.lst", "410").code, 0);

  // Choice 4: the list name, a blank, the database name.
  ASSERT_EQ(run(dir, "BASE list.lst", "4").code, 1);
  EXPECT_THAT(decisions_of(read_file(dir / "listsync.log")),
              ElementsAre("items\tupdate\t0001\t\"S\xC3\xA4ge \"\"alt\"\",\t2\"\t\"Saw, \"\"fine\"\" "
                          "\xC3\xBC\"\t4\ttyped\t\"S\xC3\xA4ge \"\"alt\"\",\t2 Saw, \"\"fine\"\" "
                          "\xC3\xBC\""));
  Outcome resumed = run(dir, "--resume BASE list.lst", "10");
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(before_report(read_file(dir / "listsync.out")),
            before_report(read_file(whole / "listsync.out")));
  EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")),
            decisions_of(read_file(whole / "listsync.log")));
}

TEST_F(DecisionLogTest, RunStoppedWhileTakingDecisionsAgainKeepsTheRestInItsLog) {
  const fs::path dir = example("broken");
  ASSERT_EQ(run(dir, "BASE list.lst", kWholeKeys).code, 0);
  const std::string log = read_file(dir / "listsync.log");
  const std::string out = read_file(dir / "listsync.out");
  // Group 200's database line loses its date: the resumed run stops there.
  const std::string groups = read_file(dir / "BASE.grp");
  std::string broken = groups;
  const std::string date = "04/01/2007";
  broken.replace(broken.find(date), date.size(), "");
  write_file(dir / "BASE.grp", broken);
  Outcome stopped = run(dir, "--resume BASE list.lst", "");
  EXPECT_EQ(stopped.code, 1);
  EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")), decisions_of(log));

  write_file(dir / "BASE.grp", groups);
  Outcome resumed = run(dir, "--resume BASE list.lst", "");
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(before_report(read_file(dir / "listsync.out")), before_report(out));
  EXPECT_THAT(read_file(dir / "listsync.out"),
              HasSubstr("; --resume: 6 decisions taken again from listsync.log\r\n"));
}

TEST_F(DecisionLogTest, ResumeWithoutAFittingLogStopsBeforeWritingAnything) {
  const fs::path dir = example("refused");
  write_file(dir / "listsync.out", "kept");
  Outcome missing = run(dir, "--resume BASE list.lst", "");
  EXPECT_EQ(missing.code, 1);
  // The system's reason (on Windows in the words of its message table).
  const std::string reason = os_path_separator() == '/'
                                 ? "No such file or directory"
                                 : test_reasons::open_failure((dir / "listsync.log").string());
  EXPECT_EQ(missing.err,
            test_channel::lines("listsync: --resume needs the decisions log listsync.log of an "
                                "earlier run, and it cannot be opened: " +
                                reason + "\n"));

  // A log made for another list file.
  fs::copy_file(dir / "list.lst", dir / "other.lst");
  write_file(aside_ / "none", "");
  ASSERT_EQ(run(dir, "--answer=3 BASE other.lst", "").code, 0);
  const std::string log = read_file(dir / "listsync.log");
  write_file(dir / "listsync.out", "kept");
  Outcome other = run(dir, "--resume BASE list.lst", "");
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(other.err,
            test_channel::lines("listsync: --resume: the decisions log listsync.log was not made "
                                "for this list and database\n"));
  EXPECT_EQ(read_file(dir / "listsync.out"), "kept");
  EXPECT_EQ(read_file(dir / "listsync.log"), log);
  EXPECT_FALSE(fs::exists(dir / "listsync.tmp"));
}

// The log's first line names the list and both database files by their full
// paths; each of the three is held against this run's own: a log whose
// first line names another file for any one of them is refused, the same
// log with its first line as it was is taken.
TEST_F(DecisionLogTest, ResumeChecksEachOfTheThreePathsOfTheLogsFirstLine) {
  const fs::path dir = example("paths");
  ASSERT_EQ(run(dir, "--answer=3 BASE list.lst", "").code, 0);
  const std::string log = read_file(dir / "listsync.log");
  const struct {
    const char* name;  // the name of the file whose path the first line names otherwise
    const char* suffix;
    int code;
  } cases[] = {
      {"list.lst", "", 1},
      {"BASE", ".itm", 1},
      {"BASE", ".grp", 1},
      {nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? std::string(c.name) + c.suffix : "none");
    std::string changed = log;
    if (c.name != nullptr) {
      const std::string path = "\t\"" + shown_path(dir, c.name, c.suffix) + "\"\t";
      const std::string other =
          "\t\"" + shown_path(dir, "other-" + std::string(c.name), c.suffix) + "\"\t";
      const size_t at = changed.find(path);
      ASSERT_LT(at, changed.find('\n')) << "the first line names " << c.name << c.suffix;
      changed.replace(at, path.size(), other);
    }
    write_file(dir / "listsync.log", changed);
    write_file(dir / "listsync.out", "kept");
    Outcome resumed = run(dir, "--resume BASE list.lst", "");
    EXPECT_EQ(resumed.code, c.code) << resumed.err;
    if (c.code == 0) {
      EXPECT_THAT(read_file(dir / "listsync.out"), HasSubstr("listsync run report"));
      continue;
    }
    EXPECT_EQ(resumed.err,
              test_channel::lines("listsync: --resume: the decisions log listsync.log was not "
                                  "made for this list and database\n"));
    EXPECT_EQ(read_file(dir / "listsync.out"), "kept");
    EXPECT_EQ(read_file(dir / "listsync.log"), changed);
  }
}

// ---- the logs of earlier runs ---------------------------------------------------

// The files of a folder whose names begin with "listsync.", with their bytes.
std::map<std::string, std::string> own_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("listsync.")) files[name] = read_file(entry.path());
  }
  return files;
}

// A plain run after an interrupted one keeps the interrupted run's log, and
// a later --resume=listsync.log.1 takes its decisions again. With two open
// logs in the folder a plain run is refused before it writes anything.
TEST_F(DecisionLogTest, PlainRunAfterAnInterruptedOneKeepsItsDecisionsForALaterResume) {
  const fs::path whole = example("whole");
  ASSERT_EQ(run(whole, "BASE list.lst", kWholeKeys).code, 0);

  const fs::path dir = example("forgot");
  ASSERT_EQ(run(dir, "BASE list.lst", "13").code, 1);
  const std::string interrupted = read_file(dir / "listsync.log");
  // Forgot --resume: other answers, a whole run.
  Outcome plain = run(dir, "BASE list.lst", "1111110");
  ASSERT_EQ(plain.code, 0) << plain.err;
  const char kKept[] =
      "the earlier listsync.log (2 decisions no run took again) is kept as listsync.log.1";
  EXPECT_THAT(plain.err, HasSubstr(test_channel::lines(std::string("Note: ") + kKept + ".\n")));
  EXPECT_THAT(read_file(dir / "listsync.out"), HasSubstr(std::string("; ") + kKept + "\r\n"));
  EXPECT_EQ(read_file(dir / "listsync.log.1"), interrupted);

  // Another interrupted run: now both logs hold decisions no run took again.
  ASSERT_EQ(run(dir, "BASE list.lst", "3").code, 1);
  const std::map<std::string, std::string> before = own_files(dir);
  Outcome refused = run(dir, "BASE list.lst", "1111110");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err,
            test_channel::lines("listsync: listsync.log and listsync.log.1 both hold decisions "
                                "that no later run took again; continue with listsync --resume "
                                "(or --resume=listsync.log.1), or move one of them away\n"));
  EXPECT_EQ(own_files(dir), before);

  // The kept log is taken again: the rest of the keys give the whole run.
  Outcome resumed = run(dir, "--resume=listsync.log.1 BASE list.lst", "13120");
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  const std::string out = read_file(dir / "listsync.out");
  EXPECT_EQ(before_report(out), before_report(read_file(whole / "listsync.out")));
  // The log's name as it reached the file system (upper-cased on Windows).
  const std::string given = os_names_upper_case() ? "LISTSYNC.LOG.1" : "listsync.log.1";
  EXPECT_THAT(out, HasSubstr("; --resume: 2 decisions taken again from " + given + "\r\n"));
  EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")),
            decisions_of(read_file(whole / "listsync.log")));
  // The log it replaced held a decision no run took again: it is the kept
  // one now, in place of the one taken again.
  EXPECT_EQ(decisions_of(read_file(dir / "listsync.log.1")),
            (std::vector<std::string>{"items\tupdate\t0002\t\"Screwdrivers\"\t\"Screwdriver set\"\t"
                                      "3\ttyped\t\"Screwdrivers\""}));
}

// A kept log that a resumed run took again is held by that run's log; when
// that log is replaced in turn, it moves to listsync.log.1 in the kept one's
// place, so the decisions stay and a later plain run is not refused.
TEST_F(DecisionLogTest, AKeptLogTakenAgainStaysHeldAndNeverBlocksALaterRun) {
  const fs::path dir = example("held");
  ASSERT_EQ(run(dir, "BASE list.lst", "13").code, 1);
  ASSERT_EQ(run(dir, "BASE list.lst", "1111110").code, 0);
  ASSERT_EQ(run(dir, "--resume=listsync.log.1 BASE list.lst", "13120").code, 0);
  const std::string resumed = read_file(dir / "listsync.log");
  // Another interrupted run: the log that took the kept one again goes to
  // listsync.log.1, which it holds.
  ASSERT_EQ(run(dir, "BASE list.lst", "3").code, 1);
  EXPECT_EQ(read_file(dir / "listsync.log.1"), resumed);
  const std::string interrupted = read_file(dir / "listsync.log");
  // A plain run now keeps the interrupted log; the finished one it
  // replaces held nothing that no run took again.
  Outcome plain = run(dir, "BASE list.lst", "1111110");
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(read_file(dir / "listsync.log.1"), interrupted);
}

// SIGKILL (as the out-of-memory killer and a power cut end a run) at
// several moments of a run and of a resumed one: listsync.out and
// listsync.log are always the earlier ones, whole; what the killed run did
// is only under the names that say so (.part). The next --resume (or run)
// with the keys not yet given gives the output and the decisions of the run
// that was never stopped.
TEST_F(DecisionLogTest, KilledAtAnyMomentLeavesWholeFilesAndTheNextResumeGivesTheWholeRun) {
  if (!readable_while_held()) {
    GTEST_SKIP() << "Windows lets no other process read listsync.log.part while the run holds "
                    "it, so the decisions cannot be watched to kill the run between them";
  }
  const fs::path whole = example("whole");
  ASSERT_EQ(run(whole, "BASE list.lst", kWholeKeys).code, 0);
  const std::string whole_out = before_report(read_file(whole / "listsync.out"));
  const std::vector<std::string> whole_log = decisions_of(read_file(whole / "listsync.log"));
  const struct {
    const char* label;
    const char* before;  // the keys of an earlier run ("" none; it stops when they end)
    bool resume;         // the killed run takes that run's decisions again
    int killed_at;       // decisions in the killed run's log when it is killed
  } cases[] = {
      {"first run, at the first question", "", false, 0},
      {"first run, in the middle", "", false, 3},
      {"resumed run, right behind the decisions taken again", "13", true, 2},
      {"resumed run, two questions later", "13", true, 4},
      {"plain run after a whole one", kWholeKeys, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_ / "killed");
    const fs::path dir = example("killed");
    if (c.before[0] != 0) run(dir, "BASE list.lst", c.before);
    const std::map<std::string, std::string> before = own_files(dir);
    // The keys go through a pipe one by one; the run is killed once its log
    // holds the decisions and it waits for the next key.
    {
      test_launch::Start s = start(dir, c.resume ? "--resume BASE list.lst" : "BASE list.lst");
      s.error = test_launch::Channel::null_device;
      s.input = test_launch::Channel::pipe;
      test_launch::Process p;
      ASSERT_TRUE(p.start(s)) << p.failure();
      ASSERT_TRUE(await(dir / "listsync.idx"));
      const auto decisions = [&] {
        return decisions_of(read_file(dir / "listsync.log.part")).size();
      };
      for (int sent = c.resume ? 2 : 0; sent < c.killed_at; ++sent) {
        p.write_input(std::string(1, kWholeKeys[sent]));
        for (int i = 0; i < 2000 && decisions() != static_cast<size_t>(sent + 1); ++i) pause(10);
      }
      for (int i = 0; i < 2000 && decisions() != static_cast<size_t>(c.killed_at); ++i) pause(10);
      pause(200);
      p.kill();
      p.wait(60000);
    }
    // What the killed run leaves: the earlier files as they were, and its
    // own partial ones.
    std::map<std::string, std::string> after = own_files(dir);
    EXPECT_EQ(decisions_of(after["listsync.log.part"]),
              std::vector<std::string>(whole_log.begin(), whole_log.begin() + c.killed_at));
    after.erase("listsync.log.part");
    after.erase("listsync.out.part");
    after.erase("listsync.idx");
    after.erase("listsync.tmp");
    std::map<std::string, std::string> expected = before;
    expected.erase("listsync.idx");
    EXPECT_EQ(after, expected);

    // The next run takes up what was decided, whichever run decided it.
    const bool anything_decided = c.killed_at > 0 || c.before[0] != 0;
    const Outcome next = run(dir, anything_decided ? "--resume BASE list.lst" : "BASE list.lst",
                             std::string(kWholeKeys).substr(static_cast<size_t>(c.killed_at)));
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(before_report(read_file(dir / "listsync.out")), whole_out);
    EXPECT_EQ(decisions_of(read_file(dir / "listsync.log")), whole_log);
    EXPECT_FALSE(fs::exists(dir / "listsync.log.part"));
    EXPECT_FALSE(fs::exists(dir / "listsync.out.part"));
    if (c.killed_at > 0) {
      EXPECT_THAT(next.err, HasSubstr(test_channel::lines(
                                "Note: listsync.log.part of a run that was killed (" +
                                std::to_string(c.killed_at) + " decisions) is now listsync.log.\n")));
    }
  }
}

// A log whose last line lost its end (a short write, a crash) at any byte:
// the line is taken only with its line end; a cut one is asked again, so a
// torn name (an empty one, or one cut inside a doubled quote) is never
// written.
TEST_F(DecisionLogTest, ALogCutAtEveryByteOfItsLastLineTakesOnlyWholeLines) {
  const fs::path dir = example("cut");
  ASSERT_EQ(run(dir, "BASE list.lst", kWholeKeys).code, 0);
  const std::string whole_out = before_report(read_file(dir / "listsync.out"));
  std::string log = read_file(dir / "listsync.log");
  log.erase(log.rfind("listsync end\t"));  // as a run that stopped leaves it
  const size_t last = log.rfind("groups\tnew\t0300\t");
  ASSERT_NE(last, std::string::npos);
  for (size_t cut = last; cut <= log.size(); ++cut) {
    SCOPED_TRACE(log.substr(last, cut - last));
    for (const char* name : {"listsync.out", "listsync.log.1"}) fs::remove(dir / name);
    write_file(dir / "listsync.log", log.substr(0, cut));
    // Asked again, the new group is answered 1: its name without braces.
    const Outcome resumed = run(dir, "--resume BASE list.lst", "10");
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    const std::string out = read_file(dir / "listsync.out");
    if (cut == log.size()) {
      EXPECT_EQ(before_report(out), whole_out);
      EXPECT_THAT(out, HasSubstr("; --resume: 6 decisions taken again"));
    } else {
      EXPECT_THAT(out, AllOf(testing::ContainsRegex("\r\n300 +\"Workshop kit\" "),
                             HasSubstr("; --resume: 5 decisions taken again")));
    }
    // The new log holds whole lines only.
    const std::string written = read_file(dir / "listsync.log");
    EXPECT_EQ(decisions_of(written).size(), 6u);
    EXPECT_TRUE(written.ends_with("\r\n"));
  }
}

// A decision of the log is taken again only if the dialog could have given
// it: its keys and where it came from are the dialog's, and its name written
// holds no control character that the names do not hold, fits a name, and
// is empty only where a name is. Any other is asked again (here with 3,
// which keeps the list name); an edited name is taken.
TEST_F(DecisionLogTest, ADecisionThatItsKeysCouldNotHaveGivenIsAskedAgain) {
  const fs::path dir = example("forged");
  ASSERT_EQ(run(dir, "BASE list.lst", kWholeKeys).code, 0);
  const std::string log = read_file(dir / "listsync.log");
  const std::string first =
      "items\tupdate\t0002\t\"Screwdrivers\"\t\"Screwdriver set\"\t1\ttyped\t\"Screwdriver set\"";
  ASSERT_NE(log.find(first), std::string::npos);
  const std::string names = "items\tupdate\t0002\t\"Screwdrivers\"\t\"Screwdriver set\"\t";
  const struct {
    const char* label;
    std::string line;
    const char* written;  // item 2's name in the output: the logged one, or asked again
  } cases[] = {
      {"an escape sequence", names + "1\ttyped\t\"Screw\x1b[2Jdriver set\"", nullptr},
      {"a carriage return", names + "1\ttyped\t\"Screwdriver\rset\"", nullptr},
      {"a tab that neither name holds", names + "1\ttyped\t\"Screwdriver\tset\"", nullptr},
      {"a delete character", names + "1\ttyped\t\"Screwdriver set\x7f\"", nullptr},
      {"no key of the dialog", names + "9\ttyped\t\"Screwdriver set\"", nullptr},
      {"a key twice", names + "11\ttyped\t\"Screwdriver set\"", nullptr},
      {"a key that ends no question", names + "Q\tauto\t\"Screwdriver set\"", nullptr},
      {"an unknown source", names + "1\tguessed\t\"Screwdriver set\"", nullptr},
      {"an empty name from two names", names + "1\ttyped\t\"\"", nullptr},
      {"71 characters", names + "1\ttyped\t\"" + std::string(71, 's') + "\"", nullptr},
      {"an edited name", names + "1\ttyped\t\"Set of screwdrivers\"", "Set of screwdrivers"},
      {"70 characters", names + "1\ttyped\t\"" + std::string(70, 's') + "\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string forged = log;
    forged.replace(forged.find(first), first.size(), c.line);
    write_file(dir / "listsync.log", forged);
    fs::remove(dir / "listsync.log.1");
    const bool taken = c.written != nullptr || std::string(c.label) == "70 characters";
    const Outcome resumed = run(dir, "--resume BASE list.lst", taken ? "" : "3313120");
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    const std::string out = read_file(dir / "listsync.out");
    const std::string item2 = taken ? (c.written != nullptr ? c.written : std::string(70, 's'))
                                    : "Screwdrivers";
    EXPECT_THAT(out, HasSubstr("\r\n2 \"" + item2 + "\""));
    EXPECT_THAT(out, HasSubstr(taken ? "; --resume: 6 decisions taken again"
                                     : "; --resume: 0 decisions taken again"));
    // No control character of the log reached the output.
    EXPECT_EQ(out.find_first_of(std::string("\x1b\x7f\t", 3)), std::string::npos);
  }
}

}  // namespace
