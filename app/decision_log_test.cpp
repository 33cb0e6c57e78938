// Unattended runs (--answer), the decisions log and --resume, on the real
// program: each run is a child process in a folder of its own, without a
// controlling terminal (so its pauses are skipped), with its keys from a
// file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "test/files.h"
#include "test/program.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using test_files::read_file;
using test_files::write_file;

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
    if (os_path_separator() != '/') GTEST_SKIP() << "starts the program through a POSIX shell";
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

  // Runs the program in dir with the arguments (given to the shell as they
  // are) and the keys on standard input; no terminal.
  Outcome run(const fs::path& dir, const std::string& args, const std::string& keys) {
    write_file(aside_ / "keys", keys);
    const std::string cmd = "cd '" + dir.string() + "' && setsid -w '" LISTSYNC_BINARY "' " +
                            args + " <'" + (aside_ / "keys").string() + "' >/dev/null 2>'" +
                            (aside_ / "err").string() + "'; echo $? >'" +
                            (aside_ / "rc").string() + "'";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {std::atoi(read_file(aside_ / "rc").c_str()), read_file(aside_ / "err"), took.count()};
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
  // on /dev/null. (A build with ThreadSanitizer would sleep a second at the
  // exit of a process with threads, to catch races there: not here.)
  auto timed = [&](const std::string& args) {
    const std::string cmd = "cd '" + answered.string() +
                            "' && TSAN_OPTIONS=atexit_sleep_ms=0 setsid -w '" LISTSYNC_BINARY "' " +
                            args + " </dev/null >/dev/null 2>'" + (aside_ / "err").string() +
                            "'; echo $? >'" + (aside_ / "rc").string() + "'";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
  };
  // What starting the program costs by itself (much more under a
  // sanitizer) does not count against the run.
  const double start_up = timed("--version");
  const double took = timed("--answer=1 BASE list.lst");
  EXPECT_EQ(read_file(aside_ / "rc"), "0\n") << read_file(aside_ / "err");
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
                              HasSubstr("\tlist\t\"" + (dir / "list.lst").string() + "\"\t"),
                              HasSubstr("\titems\t\"" + (dir / "BASE.itm").string() + "\"\t"),
                              HasSubstr("\tgroups\t\"" + (dir / "BASE.grp").string() + "\"\t")));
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
  EXPECT_EQ(missing.err,
            "listsync: --resume needs the decisions log listsync.log of an earlier run, and it "
            "cannot be opened: No such file or directory\r\n");

  // A log made for another list file.
  fs::copy_file(dir / "list.lst", dir / "other.lst");
  write_file(aside_ / "none", "");
  ASSERT_EQ(run(dir, "--answer=3 BASE other.lst", "").code, 0);
  const std::string log = read_file(dir / "listsync.log");
  write_file(dir / "listsync.out", "kept");
  Outcome other = run(dir, "--resume BASE list.lst", "");
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(other.err,
            "listsync: --resume: the decisions log listsync.log was not made for this list and "
            "database\r\n");
  EXPECT_EQ(read_file(dir / "listsync.out"), "kept");
  EXPECT_EQ(read_file(dir / "listsync.log"), log);
  EXPECT_FALSE(fs::exists(dir / "listsync.tmp"));
}

}  // namespace
