// Printing and the diagnostic outlets: print_line writes what print_text of
// the text and then of a line feed write, byte for byte, whatever the text's
// length and line feeds; the debugger output, the warning box, a write
// without a file, the fatal report and HandleNames.
#include "runtime/print.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os.h"
#include "test/channel.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrintLine, WritesTheTextAndALineBreakAsPrintTextDoes) {
  const fs::path dir = fs::temp_directory_path() /
                       ("listsync_print_line_" +
                        std::to_string(testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"plain", "12    \"Garage tool case\"   1   2   5-Mar-2001 09:07"},
      {"inner line feeds", "a\nb\n\nc"},
      {"ends in a line feed", "abc\n"},
      {"carriage return kept", "a\r\nb\r"},
      {"fills the buffer but the line break", std::string(4094, 'x')},
      {"one more than that", std::string(4095, 'y')},
      {"line feed at the buffer's end", std::string(4093, 'z') + "\n" + std::string(10, 'w')},
      {"several buffers", std::string(5000, 'q') + "\n" + std::string(9000, 'r')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Handle a = kInvalidHandle, b = kInvalidHandle;
    os_create((dir / "line.txt").string().c_str(), &a);
    os_create((dir / "text.txt").string().c_str(), &b);
    EXPECT_EQ(print_line(a, c.text.c_str()), 0);
    print_text(b, c.text.c_str());
    print_text(b, '\n');
    os_close(a);
    os_close(b);
    const std::string line = read_all(dir / "line.txt");
    EXPECT_EQ(line, read_all(dir / "text.txt"));
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  }
  Handle h = kInvalidHandle;
  os_create((dir / "code.txt").string().c_str(), &h);
  print_line(h, 'Z');
  os_close(h);
  EXPECT_EQ(read_all(dir / "code.txt"), "Z\r\n");
  fs::remove_all(dir);
}

// What goes to a standard channel ends its lines as the system's tools read
// them (LF on POSIX); a file keeps CR LF. Both through print_text and
// print_line, and print_both on both channels.
TEST(PrintText, StandardChannelsTakeTheSystemsLineEndFilesKeepCrLf) {
  const std::string end = os_channel_line_end();
  // On POSIX (a slash between folders) a line ends with LF alone.
  if (os_path_separator() == '/') {
    EXPECT_EQ(end, "\n");
  }
  const fs::path dir = fs::temp_directory_path() /
                       ("listsync_print_ends_" +
                        std::to_string(testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  // The standard channels stand in files of the test's own for the time of
  // the prints (a capture of the process's channels would close the
  // handles that the program holds, on Windows).
  const Handle out = std_out, err = std_err;
  Handle h_out = kInvalidHandle, h_err = kInvalidHandle, h_file = kInvalidHandle;
  ASSERT_EQ(os_create((dir / "out.txt").string().c_str(), &h_out), 0);
  ASSERT_EQ(os_create((dir / "err.txt").string().c_str(), &h_err), 0);
  std_out = h_out;
  std_err = h_err;
  print_text(std_out, "listsync 1.0.0\n");
  print_line(std_out, "two\nlines");
  print_fmt(std_err, "%s: %i\n", "error", 9);
  std_out = out;
  std_err = err;
  os_close(h_out);
  os_close(h_err);
  EXPECT_EQ(read_all(dir / "out.txt"), "listsync 1.0.0" + end + "two" + end + "lines" + end);
  EXPECT_EQ(read_all(dir / "err.txt"), "error: 9" + end);

  // Any other file keeps CR LF.
  ASSERT_EQ(os_create((dir / "file.txt").string().c_str(), &h_file), 0);
  print_text(h_file, "a\nb\n");
  print_line(h_file, "c");
  os_close(h_file);
  EXPECT_EQ(read_all(dir / "file.txt"), "a\r\nb\r\nc\r\n");
  fs::remove_all(dir);
}

// ---- diagnostics ------------------------------------------------------------

std::string debug_seen;
void debug_sink(const char* text) { debug_seen += text; }

TEST(Diagnostics, DebugPrintReachesTheSink) {
  debug_seen.clear();
  os_set_debug_sink(debug_sink);
  debug_print("p=%x  n=%i  e='%s'\n", 0x1F, 3, "ab");
  os_set_debug_sink(nullptr);
  EXPECT_EQ(debug_seen, "p=1F  n=3  e='ab'\n");
}

TEST(Diagnostics, WarnBoxShowsCaptionAndMessage) {
  testing::internal::CaptureStderr();
  int r = warn_box(nullptr, 0, TXT("Caption"), TXT("value %i"), 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), test_channel::lines("Caption: value 7\n"));
  EXPECT_EQ(r, 1);
}

TEST(Diagnostics, NullHandleWriteShowsTheDataAsItIs) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(handle_write(kNoHandle, "50%s done", 7), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(test_channel::lines(": 50%s do\n")), std::string::npos) << err;
}

TEST(DiagnosticsDeathTest, FatalReportIsOneLineInTheProgramsStyleAndExits1) {
  EXPECT_EXIT(
      {
        std_handles_init();
        fatal_report(TXT("cannot read %s at line %i"), "list.txt", 12);
      },
      testing::ExitedWithCode(1),
      testing::StrEq(test_channel::lines("listsync: cannot read list.txt at line 12\n")));
}

TEST(HandleNamesDeathTest, MostRecentNamingWinsAndTheHundredAndFirstIsDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: all 100 slots are free at the start.
  EXPECT_EXIT(
      {
        char name[kHandleNameMax + 1];
        handle_name_get(77, name);
        if (name[0] != 0) os_exit(10);
        handle_name_set(77, "first");
        handle_name_set(78, "other");
        handle_name_set(77, "second");
        handle_name_get(77, name);
        if (std::strcmp(name, "second") != 0) os_exit(11);
        for (int i = 3; i < kHandleNameSlots; ++i) handle_name_set(79, "filler");
        handle_name_set(77, "dropped");
        handle_name_set(80, "dropped too");
        handle_name_get(77, name);
        if (std::strcmp(name, "second") != 0) os_exit(12);
        handle_name_get(80, name);
        if (name[0] != 0) os_exit(13);
        os_exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(HandleNamesDeathTest, LongNamesAreCut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: the slots are never given back, and the earlier tests
  // of the binary may have used all 100. The child shows the name it got.
  std::string longer(400, 'n');
  EXPECT_EXIT(
      {
        handle_name_set(4242, longer.c_str());
        char name[kHandleNameMax + 1];
        handle_name_get(4242, name);
        std::fputs((std::string("[") + name + "]").c_str(), stderr);
        std::fflush(stderr);
        os_exit(0);
      },
      testing::ExitedWithCode(0), testing::StrEq("[" + std::string(kHandleNameMax, 'n') + "]"));
}

}  // namespace
