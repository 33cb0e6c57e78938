// Tests of the command line: the options and names it reads, the problems
// it names, and what it prints.
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "system/process.h"
#include "test/files.h"
#include "test/std_handles.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// Makes the words the program's arguments, as the system passes them (each
// one word, blanks included), behind the program path.
void set_args(const std::vector<std::string>& words) {
  static std::vector<std::string> kept;
  static std::vector<char*> argv;
  kept = words;
  kept.insert(kept.begin(), "listsync");
  argv.clear();
  for (std::string& w : kept) argv.push_back(w.data());
  argv.push_back(nullptr);
  os_set_args(static_cast<int>(kept.size()), argv.data());
}

struct ArgsCase {
  std::vector<std::string> args;
  int result;
  const char* base;
  const char* list;
  RunOptions flags;  // grade, level, stamp, amount, admit
  const char* problem = "";
  int request = kRequestRun;
};

const ArgsCase kArgsCases[] = {
    {{"Base", "List"}, 0, "Base", "List", {}},
    // Each argument is one name, blanks and tabs included.
    {{"my base", " my list.lst "}, 0, "my base", " my list.lst ", {}},
    {{"db", "List\t2.lst"}, 0, "db", "List\t2.lst", {}},
    {{"--grade", "base", "list"}, 0, "base", "list", {true, false, false, false, false}},
    {{"base", "--Level", "list"}, 0, "base", "list", {false, true, false, false, false}},
    {{"base", "list", "--sTaMp"}, 0, "base", "list", {false, false, true, false, false}},
    {{"--AMOUNT", "db", "List.lst"}, 0, "db", "List.lst", {false, false, false, true, false}},
    {{"--all", "db", "list"}, 0, "db", "list", {true, true, true, true, false}},
    {{"--ALL", "--grade", "db", "list"}, 0, "db", "list", {true, true, true, true, false}},
    {{"--admit", "--stamp", "db", "list"}, 0, "db", "list", {false, false, true, false, true}},
    // In an argument that starts with "-" the option texts are found
    // anywhere.
    {{"--level--grade", "db", "list"}, 0, "db", "list", {true, true, false, false, false}},
    // A name never turns an option on, whatever it holds.
    {{"My--GradeDb", "Dir/Mixed--admitCase.Lst"}, 0, "My--GradeDb", "Dir/Mixed--admitCase.Lst", {}},
    {{"base", "tools--level.lst"}, 0, "base", "tools--level.lst", {}},
    {{"/Data/Ref/DB", "../Lists/Main.LST"}, 0, "/Data/Ref/DB", "../Lists/Main.LST", {}},
    // "--" ends the options: a name may then start with "-".
    {{"--", "db", "list"}, 0, "db", "list", {}},
    {{"--admit", "--", "--grade", "-list"}, 0, "--grade", "-list", {false, false, false, false, true}},
    // An option given twice is named.
    {{"--grade", "--GRADE", "db", "list"}, 1, "", "", {true, false, false, false, false},
     "option --GRADE given twice"},
    {{"--stamp", "db", "list", "--stamp"}, 1, "", "", {false, false, true, false, false},
     "option --stamp given twice"},
    {{"--level--level", "db", "list"}, 1, "", "", {false, true, false, false, false},
     "option --level--level given twice"},
    // So is an unknown one, as typed.
    {{"--bogus", "db", "list"}, 1, "", "", {}, "unknown option --bogus"},
    {{"db", "list", "-x--grade"}, 1, "", "", {true, false, false, false, false},
     "unknown option -x--grade"},
    {{"-", "db", "list"}, 1, "", "", {}, "unknown option -"},
    {{"--helpme", "db", "list"}, 1, "", "", {}, "unknown option --helpme"},
    // And the count of names.
    {{"db"}, 1, "", "", {}, "1 name given, 2 expected (BASE and LIST)"},
    {{"--all", "db"}, 1, "", "", {true, true, true, true, false},
     "1 name given, 2 expected (BASE and LIST)"},
    {{"one", "two", "three"}, 1, "", "", {}, "3 names given, 2 expected (BASE and LIST)"},
    {{}, 1, "", "", {}, "0 names given, 2 expected (BASE and LIST)"},
    {{" \t "}, 1, "", "", {}, "1 name given, 2 expected (BASE and LIST)"},
    {{"--grade", "--level"}, 1, "", "", {true, true, false, false, false},
     "0 names given, 2 expected (BASE and LIST)"},
    {{"", "list"}, 1, "", "", {}, "a name is empty"},
    // --help and --version, in any letter case, end the reading where they
    // stand; a problem before them wins.
    {{"--help"}, 0, "", "", {}, "", kRequestHelp},
    {{"db", "--HELP", "--bogus"}, 0, "", "", {}, "", kRequestHelp},
    {{"--Version", "a", "b", "c"}, 0, "", "", {}, "", kRequestVersion},
    {{"--bogus", "--help"}, 1, "", "", {}, "unknown option --bogus"},
};

// A name as the file system gets it: as typed where names are
// case-sensitive, upper-cased where they are not (Windows).
std::string as_named(std::string name) {
  if (os_names_upper_case()) {
    for (char& ch : name)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return name;
}

TEST(RunArgsRead, FindsOptionsOnlyInOptionArgumentsAndNamesWhatIsWrong) {
  for (const ArgsCase& c : kArgsCases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    set_args(c.args);
    CommandLine line;
    EXPECT_EQ(run_args_read(&line), c.result);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(std::string(line.base), as_named(c.base));
    EXPECT_EQ(std::string(line.list), as_named(c.list));
    EXPECT_EQ(std::string(line.problem), c.problem);
    // Every problem but a name too long comes with the usage.
    EXPECT_EQ(line.usage, c.result == 1);
    EXPECT_EQ(line.options.refresh_grade, c.flags.refresh_grade);
    EXPECT_EQ(line.options.refresh_level, c.flags.refresh_level);
    EXPECT_EQ(line.options.refresh_stamp, c.flags.refresh_stamp);
    EXPECT_EQ(line.options.refresh_amount, c.flags.refresh_amount);
    EXPECT_EQ(line.options.admit_all, c.flags.admit_all);
  }
}

TEST(RunArgsRead, TakesAnswerAndResumeAsWholeArgumentsOnce) {
  const struct {
    std::vector<std::string> args;
    int result;
    uint16_t answer;
    bool resume;
    const char* problem;
  } cases[] = {
      {{"--answer=1", "db", "list"}, 0, 1, false, ""},
      {{"db", "--ANSWER=5", "list", "--Resume"}, 0, 5, true, ""},
      {{"--resume", "db", "list", "--all"}, 0, 0, true, ""},
      {{"--resume", "--resume", "db", "list"}, 1, 0, true, "option --resume given twice"},
      {{"--answer=2", "--answer=3", "db", "list"}, 1, 2, false, "option --answer=3 given twice"},
      // A value that is no choice is named.
      {{"--answer=0", "db", "list"}, 1, 0, false,
       "--answer=0: the answer must be a choice from 1 to 5"},
      {{"db", "list", "--answer=6"}, 1, 0, false,
       "--answer=6: the answer must be a choice from 1 to 5"},
      {{"--Answer=", "db", "list"}, 1, 0, false,
       "--Answer=: the answer must be a choice from 1 to 5"},
      {{"--answer=12", "db", "list"}, 1, 0, false,
       "--answer=12: the answer must be a choice from 1 to 5"},
      {{"--answer", "db", "list"}, 1, 0, false, "unknown option --answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    set_args(c.args);
    CommandLine line;
    EXPECT_EQ(run_args_read(&line), c.result);
    EXPECT_EQ(line.options.answer, c.answer);
    EXPECT_EQ(line.options.resume, c.resume);
    EXPECT_EQ(std::string(line.problem), c.problem);
  }
}

TEST(RunArgsRead, TakesNamesOfTheFullLengthAndRefusesLongerOnes) {
  const std::string base(255, 'b');
  const std::string list(255, 'L');
  set_args({base, list});
  CommandLine line;
  ASSERT_EQ(run_args_read(&line), 0);
  EXPECT_EQ(line.base, as_named(base));
  EXPECT_EQ(line.list, as_named(list));
  // One more: refused rather than cut, which could open another file; the
  // usage would not help.
  set_args({base, list + "x"});
  ASSERT_EQ(run_args_read(&line), 1);
  EXPECT_FALSE(line.usage);
  EXPECT_EQ(std::string(line.problem),
            "the name " + std::string(40, 'L') + "... is too long (256 characters, at most 255)");
  EXPECT_STREQ(line.base, "");
}

TEST(RunArgsRead, OptionTextsAreTheUsageAndManualOnes) {
  std::vector<std::string> texts;
  for (int i = 0; run_option_text(i) != nullptr; ++i) texts.push_back(run_option_text(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"--GRADE", "--LEVEL", "--STAMP", "--AMOUNT", "--ALL",
                                             "--ADMIT", "--help", "--version", "--answer=N", "--resume",
                                             "--resume=FILE"}));
  EXPECT_EQ(run_option_text(-1), nullptr);
  EXPECT_STREQ(text_unmask(run_version_text()), "listsync " LISTSYNC_VERSION);
}

// The usage text, whose option lines are made from the option tables: each
// option of the tables once, by its text, in a column of its own.
TEST(RunUsagePrint, WritesTheUsageWithTheOptionLinesOfTheTables) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("listsync_usage_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
  Handle h = kInvalidHandle;
  ASSERT_EQ(os_create(path.string().c_str(), &h), 0);
  run_usage_print(h);
  os_close(h);
  const std::string usage = test_files::read_file(path);
  std::filesystem::remove(path);
  EXPECT_EQ(usage,
            "usage: listsync [options] BASE LIST\r\n"
            "  BASE      base name of the reference database; BASE.inf, BASE.itm and\r\n"
            "            BASE.grp must exist\r\n"
            "  LIST      the list file to bring up to date; the updated list and the\r\n"
            "            run report go to listsync.out in the current directory\r\n"
            "options, in any letter case, before or after the names (-- ends them):\r\n"
            "  --GRADE   refresh the grade of every listed entry from the database\r\n"
            "  --LEVEL   refresh the level          --STAMP   refresh the date and time\r\n"
            "  --AMOUNT  refresh the amount (items) --ALL     all four of the above\r\n"
            "  --ADMIT   admit every numbered database entry, also unnamed or ~DEL ones\r\n"
            "  --answer=N  answer every name question with choice N (1 to 5), unasked\r\n"
            "  --resume  take the decisions of a stopped run again, from listsync.log\r\n"
            "  --resume=FILE  the same, from the decisions log FILE\r\n"
            "  --help    show this text and end     --version show the version and end\r\n"
            "The manual (man listsync) tells the keys, the files and the formats.\r\n");
  // Every option of the tables starts an entry of an option line, at column
  // 3 or 40, followed by a blank.
  for (int i = 0; run_option_text(i) != nullptr; ++i) {
    const std::string option = run_option_text(i);
    SCOPED_TRACE(option);
    const bool first = usage.find("\r\n  " + option + " ") != std::string::npos;
    size_t at = usage.find(" " + option + " ");
    const bool second = at != std::string::npos && usage.rfind("\r\n", at) + 2 + 39 == at + 1;
    EXPECT_TRUE(first || second);
  }
}

// Counts the lines of an error-channel text (each ends with CR LF).
int crlf_lines(const std::string& s) {
  int n = 0;
  for (size_t p = s.find("\r\n"); p != std::string::npos; p = s.find("\r\n", p + 2)) ++n;
  return n;
}

TEST(RunCommandLineDeathTest, UsageErrorsNameTheProblemThenTheUsageWithoutKeyWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    std::vector<std::string> args;
    const char* first_line;
  } cases[] = {
      {{}, "listsync: 0 names given, 2 expected (BASE and LIST)\r\n"},
      {{"db"}, "listsync: 1 name given, 2 expected (BASE and LIST)\r\n"},
      {{"--all", "db"}, "listsync: 1 name given, 2 expected (BASE and LIST)\r\n"},
      {{"a", "b", "c"}, "listsync: 3 names given, 2 expected (BASE and LIST)\r\n"},
      {{"--grade", "--grade", "db", "list"}, "listsync: option --grade given twice\r\n"},
      {{"--bogus", "db", "list"}, "listsync: unknown option --bogus\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    set_args(c.args);
    EXPECT_EXIT(
        {
          char base[256];
          char list[256];
          run_command_line(base, list);
          // Reached only when the command line was accepted.
          proc_exit(0);
        },
        testing::ExitedWithCode(1),
        AllOf(testing::StartsWith(std::string(c.first_line) +
                                  "usage: listsync [options] BASE LIST\r\n"),
              testing::Truly([](const std::string& s) { return crlf_lines(s) == 16; }),
              Not(HasSubstr("Press a key"))));
  }
}

TEST(RunCommandLineDeathTest, TooLongNameIsRefusedNotCut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  set_args({"db", std::string(256, 'x')});
  EXPECT_EXIT(
      {
        char base[256];
        char list[256];
        run_command_line(base, list);
        proc_exit(0);
      },
      testing::ExitedWithCode(1),
      testing::StrEq("listsync: the name " + std::string(40, 'x') +
                     "... is too long (256 characters, at most 255)\r\n"));
}

TEST(RunCommandLine, AcceptsTwoNamesAndSetsTheRunOptions) {
  run_options = RunOptions{};
  char base[256];
  char list[256];
  set_args({"--Admit", "Ref/DB", std::string(255, 'l')});
  run_command_line(base, list);
  EXPECT_EQ(std::string(base), as_named("Ref/DB"));
  EXPECT_EQ(std::string(list), as_named(std::string(255, 'l')));
  EXPECT_TRUE(run_options.admit_all);
  EXPECT_FALSE(run_options.refresh_grade);
  run_options = RunOptions{};
}

}  // namespace
