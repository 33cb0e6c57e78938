// The shell completions (completions/) against the program and its manual.
// Each shell that is installed loads its completion the way it loads an
// installed one (bash sources the file, zsh autoloads _listsync from its
// function path, fish loads listsync.fish from its completion path), in a
// folder of fixture files, and completes the lines of one table: the
// options, then BASE from the *.inf files without the suffix, then LIST
// from any file, and only names after "--". The options that the program's
// usage (--help) names, those that the manual's OPTIONS describe and those
// that each completion offers are the same, so an option added to the
// program fails here until the manual and every completion have it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "test/files.h"
#include "test/launch.h"
#include "test/manual.h"
#include "test/program.h"

namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

// The text as one word of the POSIX shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Output {
  int status;
  std::string text;  // standard output and error, as they came
};

Output capture(const std::string& command) {
  Output out{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.text.append(buf, n);
  out.status = pclose(pipe);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// An option as the three sources are compared: in lower case, without the
// argument that the usage and the manual show ("--answer=N") and without
// the "=" that a completion puts behind it.
std::string option_key(const std::string& option) {
  return lower(option.substr(0, option.find('=')));
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every option that the program's usage names: each word of --help that is
// one or two minus signs and a name (a letter, then letters, digits or
// minus signs), with any argument ("=N"), taken out of the brackets,
// commas or colons around it.
Words usage_options() {
  // A file of the test's own: the tests that ask run side by side.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const fs::path text = fs::temp_directory_path() /
                        ("listsync_usage_" + std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY)) +
                         "_" + name);
  test_launch::Start s;
  s.args = {"--help"};
  s.output = test_launch::Channel::file;
  s.output_file = text;
  EXPECT_EQ(test_launch::run(s), 0);
  std::ifstream in(text, std::ios::binary);
  std::stringstream help;
  help << in.rdbuf();
  in.close();
  fs::remove(text);
  Words out;
  std::istringstream words(help.str());
  for (std::string word; words >> word;) {
    const size_t start = word.find_first_not_of("([");
    const size_t end = word.find_last_not_of(")],:.");
    if (start == std::string::npos || end == std::string::npos || end < start) continue;
    word = word.substr(start, end - start + 1);
    const size_t dashes = word.rfind("--", 0) == 0 ? 2 : 1;
    if (word[0] != '-' || word.size() <= dashes) continue;
    const std::string name = word.substr(dashes, word.find('=') - dashes);
    bool option = !name.empty() && is_letter(name[0]);
    for (char c : name) option = option && (is_letter(c) || (c >= '0' && c <= '9') || c == '-');
    if (option) out.insert(option_key(word));
  }
  return out;
}

// One shell: its program and the command that completes a line with it.
struct Shell {
  const char* name;
  std::function<std::string(const std::string& line)> command;
};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

const std::string kSource = LISTSYNC_SOURCE_DIR;

const Shell kShells[] = {
    {"bash",
     [](const std::string& line) {
       return "bash --norc --noprofile " + quoted(kSource + "/test/complete.bash") + " " +
              quoted(kSource + "/completions/listsync.bash") + " " + quoted(line);
     }},
    {"zsh",
     [](const std::string& line) {
       return "zsh -f " + quoted(kSource + "/test/complete.zsh") + " " +
              quoted(kSource + "/completions") + " " + quoted(line);
     }},
    {"fish",
     [](const std::string& line) {
       return "fish --no-config " + quoted(kSource + "/test/complete.fish") + " " +
              quoted(kSource + "/completions") + " " + quoted(line);
     }},
};

class CompletionTest : public testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    if (os_path_separator() != '/') GTEST_SKIP() << "the shells run on the build machine";
    ASSERT_TRUE(test_program::built());
    const std::string shell = GetParam().name;
    if (std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << shell << " is not installed";
    std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    root_ = fs::temp_directory_path() / ("listsync_completion_" + tag) /
            testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    dir_ = root_ / "run";
    // A database, two more, a list with a blank in its name, one whose name
    // starts with a minus sign, a folder with a blank in its name, and a
    // database in the home folder.
    for (const char* name : {"BASE.inf", "BASE.itm", "BASE.grp", "other.inf", "a:b.inf", "list.lst",
                             "my list.lst", "-old.lst", "xtra.lst", "sub dir/deep.inf",
                             "sub dir/notes.txt"}) {
      fs::create_directories((dir_ / name).parent_path());
      test_files::write_file(dir_ / name, "");
    }
    fs::create_directories(root_ / "home/ref");
    test_files::write_file(root_ / "home/ref/H.inf", "");
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // What completing the end of the line offers, each word as it would then
  // stand, without the "/" behind a folder; the program's folder is first
  // on PATH (fish loads a completion only for a command it finds), and the
  // home folder is the fixture's, so that nothing of the user's own shell
  // setup takes part.
  Words complete(const std::string& line) {
    const std::string env = "HOME=" + quoted((root_ / "home").string()) +
                            " XDG_CONFIG_HOME=" + quoted((root_ / "home/.config").string()) +
                            " XDG_DATA_HOME=" + quoted((root_ / "home/.local/share").string()) +
                            " PATH=" + quoted(fs::path(LISTSYNC_BINARY).parent_path().string()) +
                            ":\"$PATH\"";
    const Output out = capture("cd " + quoted(dir_.string()) + " && " + env + " " +
                               GetParam().command(line));
    EXPECT_EQ(out.status, 0) << out.text;
    Words words;
    for (std::string word : split_lines(out.text)) {
      if (word.size() > 1 && word.back() == '/') word.pop_back();
      words.insert(word);
    }
    return words;
  }

  fs::path root_;
  fs::path dir_;
};

TEST_P(CompletionTest, OffersOptionsThenTheDatabaseThenTheList) {
  const struct {
    const char* line;
    Words offered;
  } cases[] = {
      {"listsync --gr", {"--grade"}},
      {"listsync --GR", {"--grade"}},       // options in any letter case
      {"listsync --grade --gr", {}},        // each option once
      {"listsync --a", {"--admit", "--all", "--amount", "--answer="}},
      {"listsync --answer=", {"--answer=1", "--answer=2", "--answer=3", "--answer=4", "--answer=5"}},
      {"listsync --answer=2 B", {"BASE"}},  // an option with its argument is no name
      // BASE: the databases without ".inf", and the folders.
      {"listsync ", {"BASE", "a:b", "other", "sub dir"}},
      {"listsync B", {"BASE"}},
      {"listsync a:", {"a:b"}},
      {"listsync sub\\ dir/", {"sub dir/deep"}},
      {"listsync \"sub dir/", {"sub dir/deep"}},
      {"listsync ~/ref/", {"~/ref/H"}},
      {"listsync xt", {}},
      // LIST: any file.
      {"listsync BASE ",
       {"-old.lst", "BASE.grp", "BASE.inf", "BASE.itm", "a:b.inf", "list.lst", "my list.lst",
        "other.inf", "sub dir", "xtra.lst"}},
      {"listsync BASE my", {"my list.lst"}},
      {"listsync --all BASE l", {"list.lst"}},
      {"listsync a:b x", {"xtra.lst"}},
      {"listsync BASE --re", {"--resume", "--resume="}},  // options after the names too
      {"listsync --resume=li", {"--resume=list.lst"}},     // --resume=FILE: any file
      {"listsync --resume=x --re", {}},                    // one of the two at most
      {"listsync --no", {"--no-pause"}},
      {"listsync -h", {"-h"}},
      {"listsync -V", {"-V"}},
      {"listsync BASE list.lst x", {}},       // no third name
      // After "--" only names.
      {"listsync -- BASE -", {"-old.lst"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Words offered = complete(c.line);
    // zsh and fish show an option that takes an argument without its "=".
    if (offered.erase("--answer") == 1) offered.insert("--answer=");
    EXPECT_EQ(offered, c.offered);
  }
}

TEST_P(CompletionTest, OffersEveryOptionOfTheUsageAndNoOther) {
  const Words usage = usage_options();
  ASSERT_TRUE(usage.count("--help")) << "no options found in the usage";
  Words offered;
  for (const std::string& word : complete("listsync -"))
    if (word != "--") offered.insert(option_key(word));
  EXPECT_EQ(offered, usage);
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest, testing::ValuesIn(kShells),
                         [](const testing::TestParamInfo<Shell>& info) { return info.param.name; });

// The manual describes the options that the usage names, and "--".
TEST(OptionTexts, UsageAndManualNameTheSameOptions) {
  ASSERT_TRUE(test_program::built());
  const Words usage = usage_options();
  ASSERT_TRUE(usage.count("--help")) << "no options found in the usage";
  Words described;
  for (const std::string& term :
       test_manual::terms(test_manual::section(test_manual::lines(), "OPTIONS")))
    described.insert(option_key(term));
  Words expected = usage;
  expected.insert("--");
  EXPECT_EQ(described, expected);
}

}  // namespace
