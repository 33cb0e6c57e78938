// The manual page (doc/listsync.1.in as the build fills it in) and the change
// log against the program: every option of the command line and every key of
// the name dialog is described, the page names the program's version, groff
// reads it without a warning, and the change log has an entry for the version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "app/command_line.h"
#include "platform/os.h"
#include "test/files.h"
#include "test/manual.h"

namespace {

using test_files::read_file;
using test_manual::describes;
using test_manual::section;

const std::string& kManual = test_manual::kPath;

std::vector<std::string> manual_lines() { return test_manual::lines(); }

TEST(Manual, DescribesEveryOptionOfTheCommandLine) {
  const std::vector<std::string> options = section(manual_lines(), "OPTIONS");
  ASSERT_FALSE(options.empty()) << kManual;
  int count = 0;
  for (int i = 0; run_option_text(i) != nullptr; ++i, ++count) {
    SCOPED_TRACE(run_option_text(i));
    EXPECT_TRUE(describes(options, run_option_text(i)));
  }
  EXPECT_EQ(count, 11);
  EXPECT_TRUE(describes(options, "--"));
}

TEST(Manual, DescribesEveryKeyOfTheNameDialog) {
  const std::vector<std::string> keys = section(manual_lines(), "KEYS");
  ASSERT_FALSE(keys.empty()) << kManual;
  const std::string dialog_keys = dialog_text(kDlgKeysFull);
  ASSERT_EQ(dialog_keys.size(), 17u);
  for (char key : dialog_keys) {
    SCOPED_TRACE(std::string(1, key));
    EXPECT_TRUE(describes(keys, std::string(1, key)));
  }
  // The keys of every key wait, and the editor's Enter and Esc.
  for (const char* key : {"Ctrl+L", "Ctrl+C", "Ctrl+Z", "Enter", "Esc", "Insert", "Ctrl+End"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(describes(keys, key));
  }
}

TEST(Manual, HasTheSectionsOfAManualPageAndNamesTheVersion) {
  const std::vector<std::string> lines = manual_lines();
  ASSERT_FALSE(lines.empty());
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES",
                           "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "LIMITS"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(section(lines, name).empty());
  }
  bool th = false;
  for (const std::string& line : lines) {
    if (line.rfind(".TH LISTSYNC 1 ", 0) == 0)
      th = line.find("\"listsync " LISTSYNC_VERSION "\"") != std::string::npos;
  }
  EXPECT_TRUE(th) << "the .TH line names another version than " LISTSYNC_VERSION;
  // Every fixed file name of the run, and the variables the program reads.
  const std::vector<std::string> files = section(lines, "FILES");
  for (const char* name : {"listsync.out", "listsync.tmp", "listsync.idx", "listsync.log",
                           "listsync.crash"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(describes(files, name));
  }
  const std::vector<std::string> environment = section(lines, "ENVIRONMENT");
  for (const char* name : {"NO_COLOR", "TERM"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(describes(environment, name));
  }
}

// The build fills in the version and the documentation folder of its prefix,
// and changes nothing else of the page (which has "@" signs of its own).
TEST(Manual, IsItsTemplateWithTheVersionAndTheFolderFilledIn) {
  std::string page = read_file(LISTSYNC_SOURCE_DIR "/doc/listsync.1.in");
  ASSERT_FALSE(page.empty());
  const struct {
    const char* placeholder;
    const char* value;
  } fills[] = {{"@PROJECT_VERSION@", LISTSYNC_VERSION}, {"@LISTSYNC_DOCDIR@", LISTSYNC_DOCDIR}};
  for (const auto& fill : fills) {
    SCOPED_TRACE(fill.placeholder);
    const std::string placeholder = fill.placeholder;
    EXPECT_NE(page.find(placeholder), std::string::npos);
    for (size_t at; (at = page.find(placeholder)) != std::string::npos;)
      page.replace(at, placeholder.size(), fill.value);
  }
  EXPECT_EQ(read_file(kManual), page);
  // The example is copied from where the install puts it.
  const std::vector<std::string> examples = section(manual_lines(), "EXAMPLES");
  EXPECT_THAT(examples, testing::Contains("cp -r " LISTSYNC_DOCDIR "/examples /tmp/tools"));
}

TEST(Manual, GroffReadsItWithoutAWarning) {
  if (os_path_separator() != '/') GTEST_SKIP() << "groff runs on the build machine";
  const std::string command = "groff -man -ww -z '" + kManual + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buf[256];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) said.append(buf, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "groff (package groff-base) is needed: " << said;
  EXPECT_EQ(said, "");
}

TEST(ChangeLog, HasAnEntryForTheVersion) {
  const std::string log = read_file(LISTSYNC_SOURCE_DIR "/CHANGELOG.md");
  EXPECT_THAT(log, testing::HasSubstr("\n## " LISTSYNC_VERSION));
}

}  // namespace
