// Tests of the run files: reference-file opening, the version check, the
// head copy, the side-file replay and the inputs of checked text, on real
// files in a folder of their own.
#include "app/run_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/list_syntax.h"
#include "app/run_state.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "system/file.h"
#include "system/process.h"
#include "test/files.h"
#include "test/reasons.h"
#include "test/std_handles.h"
#include "test/channel.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// A folder named after the test, the same in a death test's child (which
// runs the test body again), distinct per build.
fs::path test_dir() {
  std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
  fs::path dir = fs::temp_directory_path() / ("listsync_run_files_" + tag) /
                 testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  return dir;
}

using test_files::read_file;
using test_files::write_file;

// Closes a handle of the run (files are opened without sharing).
void close_handle(Handle* h) {
  if (*h != kNoHandle && *h != kInvalidHandle) file_close(*h);
  *h = kNoHandle;
}

// ---- reference files ------------------------------------------------------------

TEST(RefdbFileOpen, OpensTheFileNamedFromBaseAndSuffix) {
  fs::path dir = test_dir();
  write_file(dir / "db.grp", "");
  Handle h = kNoHandle;
  refdb_file_open((dir / "db").string().c_str(), group_suffix(), &h);
  EXPECT_NE(h, kInvalidHandle);
  EXPECT_NE(h, kNoHandle);
  close_handle(&h);
  fs::remove_all(dir);
}

struct OpenFailure {
  const char* name;
  std::string base;  // relative to the test folder, which is the current directory
  std::string message;
};

TEST(RefdbFileOpenDeathTest, FailureNamesTheFileAndExitsWithoutKeyWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path dir = test_dir();
  const OpenFailure cases[] = {
      {"missing file, full path shown", "db",
       "listsync: cannot open the reference file " + (dir / "db.inf").string() + ": " +
           test_reasons::open_failure((dir / "db.inf").string()) + "\n"},
      {"name too long for its buffer", std::string(252, 'n'),
       "listsync: the reference base name is too long (at most 255 characters with its "
       "suffix): " + std::string(252, 'n') + "\n"},
      {"full path too long", std::string(251, 'p'),
       "listsync: the full path of the reference file " + std::string(251, 'p') +
           ".inf is too long\n"},
  };
  fs::path old = fs::current_path();
  fs::current_path(dir);
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          Handle h = kNoHandle;
          refdb_file_open(c.base.c_str(), extra_suffix(), &h);
          proc_exit(0);
        },
        testing::ExitedWithCode(1),
        AllOf(HasSubstr(test_channel::lines(c.message)), Not(HasSubstr("Press a key"))));
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

// ---- version check -----------------------------------------------------------

struct VersionCase {
  const char* content;
  bool passes;
};

const VersionCase kVersionCases[] = {
    {"; entry list 4.20\nnext\n", true},
    {"; entry list 4.00\n", true},
    {"; entry list 4.99\r\n", true},
    {"; entry list 14.20\n", true},  // only the digit in front of the point is read
    {"; entry list 3.99\n", false},
    {"; entry list 5.00\n", false},
    {"; entry list 24.20\n", true},
    {"; entry list 4.9\n", true},
    {"; no version here\n", true},
    {"x. y. 4.50\n", true},       // points without a digit in front are passed over
    {"a.b 3.50\n", false},
    {".4.20\n", true},            // the search starts at the second character
    {"4.20 then 9.99\n", true},   // the first point with a digit counts
    {"9.99 then 4.20\n", false},
    {"\n4.20\n", true},           // an empty first line has nothing to check
    {"", true},                   // an empty list file passes
};

TEST(ListVersionCheck, PassesVersions4xxAndRefusesOthers) {
  fs::path dir = test_dir();
  int index = 0;
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.content);
    fs::path list = dir / ("list" + std::to_string(index++) + ".lst");
    write_file(list, c.content);
    ASSERT_EQ(file_open(list.string().c_str(), 0, &run_files.list), 0);
    ReadError error{};
    if (c.passes) {
      ASSERT_EQ(list_version_check(&error), read_ok);
      // The first line is consumed: the section scan goes on behind it.
      std::string first = std::string(c.content).substr(0, std::string(c.content).find('\n') + 1);
      EXPECT_EQ(file_tell(run_files.list), static_cast<int64_t>(first.size()));
    } else {
      ASSERT_EQ(list_version_check(&error), read_refused);
      EXPECT_EQ(error.fault, list_version);
      char message[256];
      read_error_text(error, message, sizeof message);
      EXPECT_STREQ(message,
                   "line 1: the version line does not name a list version from 4.00 to 4.99");
    }
    close_handle(&run_files.list);
  }
  fs::remove_all(dir);
}

// ---- the text check ------------------------------------------------------------------

// A NUL or a lone CR is found at every place of a block, in front of,
// inside and behind the pieces that the walk takes at once; a CR in front of
// an LF or a CR is none; a CR that ends a block is judged with the next
// block's first byte.
TEST(TextCheck, FindsTheFirstNulOrLoneCrAtEveryPlace) {
  for (int n : {1, 15, 16, 17, 127, 128, 129, 300}) {
    for (int at = 0; at < n; ++at) {
      SCOPED_TRACE(testing::Message() << "block of " << n << ", at " << at);
      for (const char* what : {"nul", "lone cr", "cr lf", "cr cr lf", "cr at the end"}) {
        SCOPED_TRACE(what);
        std::string block(static_cast<size_t>(n), 'a');
        int64_t expected = -1;
        bool nul = false;
        const std::string w = what;
        if (w == "nul") {
          block[static_cast<size_t>(at)] = '\0';
          expected = 1000 + at;
          nul = true;
        } else if (w == "lone cr") {
          if (at == n - 1) continue;  // judged with the next block: below
          block[static_cast<size_t>(at)] = '\r';
          expected = 1000 + at;
        } else if (w == "cr lf" || w == "cr cr lf") {
          if (at + (w == "cr lf" ? 1 : 2) >= n) continue;
          block[static_cast<size_t>(at)] = '\r';
          if (w == "cr cr lf") block[static_cast<size_t>(at) + 1] = '\r';
          block[static_cast<size_t>(at) + (w == "cr lf" ? 1 : 2)] = '\n';
        } else {
          if (at != n - 1) continue;
          block[static_cast<size_t>(at)] = '\r';
        }
        TextCheck check;
        text_check_block(&check, reinterpret_cast<const uint8_t*>(block.data()), n, 1000);
        EXPECT_EQ(check.fault_at, expected);
        EXPECT_EQ(check.nul, nul);
        if (w == "cr at the end") {
          EXPECT_TRUE(check.cr_before);
          TextCheck lf_next = check;
          text_check_block(&lf_next, reinterpret_cast<const uint8_t*>("\nb"), 2, 1000 + n);
          EXPECT_EQ(lf_next.fault_at, -1);
          text_check_block(&check, reinterpret_cast<const uint8_t*>("xb"), 2, 1000 + n);
          EXPECT_EQ(check.fault_at, 1000 + n - 1);
        }
      }
    }
  }
  // The first fault stands: a later block changes nothing.
  TextCheck check;
  text_check_block(&check, reinterpret_cast<const uint8_t*>("ab\rc"), 4, 0);
  text_check_block(&check, reinterpret_cast<const uint8_t*>("\0"), 1, 4);
  EXPECT_EQ(check.fault_at, 2);
  EXPECT_FALSE(check.nul);
}

// ---- inputs of checked text ----------------------------------------------------------

// The inputs that pass the start-up's text check (the reference files here,
// the list in the list scan) are read as checked text; others, and every
// input before its check, as any text.
TEST(InputStreams, InputsThatPassedTheTextCheckAreReadAsCheckedText) {
  fs::path dir = test_dir();
  write_file(dir / "db.inf", "; x\r\n");
  write_file(dir / "db.itm", "; items\r\n0010,1,2,f,A,f,f,f,1/1/2000,10:00,\"A\"\r\n");
  write_file(dir / "db.grp", "; groups\n");
  write_file(dir / "list.lst", "; entry list 4.20\r\n[Items]\r\n");
  const std::string base = (dir / "db").string();
  refdb_file_open(base.c_str(), extra_suffix(), &run_files.extra_ref);
  refdb_file_open(base.c_str(), simple_suffix(), &run_files.simple_ref);
  refdb_file_open(base.c_str(), group_suffix(), &run_files.group_ref);
  ASSERT_EQ(file_open((dir / "list.lst").string().c_str(), 0, &run_files.list), 0);
  static FileStream s;
  input_stream_attach(&s, run_files.simple_ref);
  EXPECT_FALSE(s.text_checked) << "not checked yet";
  run_inputs_text_check();
  for (Handle h : {run_files.simple_ref, run_files.group_ref}) {
    input_stream_attach(&s, h);
    EXPECT_TRUE(s.text_checked);
  }
  input_stream_attach(&s, run_files.list);
  EXPECT_FALSE(s.text_checked) << "the list is checked by the list scan";
  ListScan scan{};
  list_scan(&scan);
  input_stream_attach(&s, run_files.list);
  EXPECT_TRUE(s.text_checked);
  EXPECT_EQ(s.position, 0u);
  for (Handle* h : {&run_files.extra_ref, &run_files.simple_ref, &run_files.group_ref,
                    &run_files.list}) {
    close_handle(h);
  }
  fs::remove_all(dir);
}

// ---- head copy --------------------------------------------------------------------

struct HeadCase {
  const char* name;
  std::string list;
  std::string output;
  int lines;           // list_line_number afterwards
  std::string after;   // what the list stream delivers next ("" at the end)
};

std::vector<HeadCase> head_cases() {
  const std::string a1500(1500, 'a');
  const std::string b1023(1023, 'b');
  const std::string d1023(1023, 'd');
  const std::string e1500(1500, 'e');
  const std::string f1100(1100, 'f');
  return {
      {"marker ends the head", "; list 4.20\nhead\n;;end of head\nbody\n",
       "; list 4.20\r\nhead\r\n;;end of head\r\n", 3, "body"},
      {"marker with more text, CR LF lines", "v\r\n;;end of head (x)\r\nrest\r\n",
       "v\r\n;;end of head (x)\r\n", 2, "rest"},
      {"no marker: the whole file", "a\nb\n", "a\r\nb\r\n", 2, ""},
      {"marker not at the line start", " ;;end of head\nx\n", " ;;end of head\r\nx\r\n", 2, ""},
      {"marker cut short", ";;end of hea\nx\n", ";;end of hea\r\nx\r\n", 2, ""},
      {"empty lines count", "\n\n;;end of head\nz\n", "\r\n\r\n;;end of head\r\n", 3, "z"},
      {"empty file", "", "", 0, ""},
      {"line longer than 1023 copied whole", a1500 + "\n;;end of head\nz\n",
       a1500 + "\r\n;;end of head\r\n", 2, "z"},
      {"line of exactly 1023 gets no empty line", b1023 + "\nc\n", b1023 + "\r\nc\r\n", 2, ""},
      {"marker text inside a long line is no marker", d1023 + ";;end of head\nafter\n",
       d1023 + ";;end of head\r\nafter\r\n", 2, ""},
      {"long marker line", ";;end of head" + e1500 + "\nafter\n",
       ";;end of head" + e1500 + "\r\n", 1, "after"},
      {"long last line without line feed", f1100, f1100 + "\r\n", 1, ""},
  };
}

TEST(ListHeadCopy, CopiesUpToTheMarkerCountingLines) {
  fs::path dir = test_dir();
  for (const HeadCase& c : head_cases()) {
    SCOPED_TRACE(c.name);
    write_file(dir / "list.lst", c.list);
    ASSERT_EQ(file_open((dir / "list.lst").string().c_str(), 0, &run_files.list), 0);
    ASSERT_EQ(file_create((dir / "out").string().c_str(), 0, &run_files.output), 0);
    write_stream_attach(&output_stream, run_files.output);
    // The version check and the section scan have read on before the copy.
    char skip[64];
    file_read_line(run_files.list, skip, sizeof skip);
    list_line_number = 999;
    list_head_copy();
    EXPECT_EQ(list_line_number, c.lines);
    char next[64] = "";
    int count = stream_read_line(&list_stream, next, sizeof next);
    EXPECT_EQ(std::string(count < 0 ? "" : next), c.after);
    close_handle(&run_files.list);
    write_stream_detach(&output_stream);
    close_handle(&run_files.output);
    EXPECT_EQ(read_file(dir / "out"), c.output);
  }
  fs::remove_all(dir);
}

// ---- side-file replay ---------------------------------------------------------------

TEST(SideFileReplay, WritesTheLinesThenTwoEmptyLinesAndKeepsTheSideFile) {
  fs::path dir = test_dir();
  const std::string x4095(4095, 'x');
  const std::string y5000(5000, 'y');
  const struct {
    const char* name;
    std::string side;
    std::string output;
  } cases[] = {
      {"empty side file", "", "\r\n\r\n"},
      {"two lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n\r\n\r\n"},
      {"last line without line feed", "one\r\ntwo", "one\r\ntwo\r\n\r\n\r\n"},
      {"line of exactly 4095", x4095 + "\r\nz\r\n", x4095 + "\r\nz\r\n\r\n\r\n"},
      {"line longer than the buffer", y5000 + "\r\n", y5000 + "\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "side", c.side);
    ASSERT_EQ(file_open((dir / "side").string().c_str(), 2, &run_files.side), 0);
    file_seek(run_files.side, -1);  // the passes leave it at its end
    ASSERT_EQ(file_create((dir / "out").string().c_str(), 0, &run_files.output), 0);
    print_text(run_files.output, TXT("before\n"));
    write_stream_attach(&output_stream, run_files.output);
    side_file_replay();
    close_handle(&run_files.side);
    write_stream_detach(&output_stream);
    close_handle(&run_files.output);
    EXPECT_EQ(read_file(dir / "out"), "before\r\n" + c.output);
    EXPECT_EQ(read_file(dir / "side"), c.side);
  }
  fs::remove_all(dir);
}

}  // namespace
