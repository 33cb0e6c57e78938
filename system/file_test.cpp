#include "system/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/print.h"
#include "test/reasons.h"
#include "test/channel.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch folder, removed with everything in it when the test ends. Its
// name comes from the build, the test and the folder's place among the
// test's folders, so that a death test's child, which runs the test body
// again (on Windows always), works in the parent's folder.
struct TempDir {
  fs::path path;
  TempDir() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test_name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(test_name.begin(), test_name.end(), '/', '_');  // parameterised tests
    static std::string last_test;
    static int counter = 0;
    if (test_name != last_test) {
      last_test = test_name;
      counter = 0;
    }
    const std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    path = fs::temp_directory_path() / ("listsync_file_test_" + tag) /
           (test_name + "_" + std::to_string(counter++));
    // Leftovers of an earlier run go; in a death test's child on Windows the
    // files that the parent holds stay (they are held without sharing).
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string file(const std::string& name, const std::string& contents) const {
    std::string p = (path / name).string();
    std::ofstream(p, std::ios::binary) << contents;
    return p;
  }
  std::string name(const std::string& n) const { return (path / n).string(); }
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Handle open_or_fail(const std::string& path) {
  Handle h = kInvalidHandle;
  EXPECT_EQ(file_open(path.c_str(), 0, &h), 0) << path;
  return h;
}

struct Line {
  int count;
  const char* text;
};

struct LineCase {
  const char* label;
  std::string contents;
  int size;
  std::vector<Line> lines;  // the last one has count -1
};

const LineCase kLineCases[] = {
    {"CR LF and a last line without LF", "ab\r\ncd", 80, {{2, "ab"}, {2, "cd"}, {-1, ""}}},
    {"one empty line", "\n", 80, {{0, ""}, {-1, ""}}},
    {"empty file", "", 80, {{-1, ""}}},
    {"CR inside a line is dropped", "a\rb\n", 80, {{2, "ab"}, {-1, ""}}},
    {"long line split", "abcd\n", 3, {{2, "ab"}, {2, "cd"}, {0, ""}, {-1, ""}}},
    {"line filling the buffer at the end", "abc", 4, {{3, "abc"}, {-1, ""}}},
    {"empty line between lines", "ab\n\ncd\n", 80, {{2, "ab"}, {0, ""}, {2, "cd"}, {-1, ""}}},
    {"CR alone on its line", "\r\nx\n", 80, {{0, ""}, {1, "x"}, {-1, ""}}},
    {"bytes above 127 kept", "\xC4\xB1\n", 80, {{2, "\xC4\xB1"}, {-1, ""}}},
};

enum class Reader { kHandle, kStream };

class LineReading : public ::testing::TestWithParam<Reader> {};

TEST_P(LineReading, DeliversTheLinesOfEachCase) {
  TempDir dir;
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.label);
    std::string path = dir.file("lines.txt", c.contents);
    Handle h = open_or_fail(path);
    static FileStream stream;
    stream_attach(&stream, h);
    for (const Line& want : c.lines) {
      char buf[80];
      memset(buf, 'Z', sizeof buf);
      int got = GetParam() == Reader::kHandle ? file_read_line(h, buf, c.size)
                                              : stream_read_line(&stream, buf, c.size);
      ASSERT_EQ(got, want.count);
      if (got >= 0) {
        EXPECT_STREQ(buf, want.text);
      }
    }
    EXPECT_EQ(file_close(h), 0);
  }
}

TEST_P(LineReading, SizeOneStoresOnlyTheNulAndReadsNothing) {
  TempDir dir;
  Handle h = open_or_fail(dir.file("x.txt", "x\n"));
  static FileStream stream;
  stream_attach(&stream, h);
  char buf[8] = "QQQQQQQ";
  bool handle = GetParam() == Reader::kHandle;
  EXPECT_EQ(handle ? file_read_line(h, buf, 1) : stream_read_line(&stream, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 'Q');
  EXPECT_EQ(handle ? file_read_line(h, buf, 8) : stream_read_line(&stream, buf, 8), 1);
  EXPECT_STREQ(buf, "x");
  file_close(h);
}

INSTANTIATE_TEST_SUITE_P(Readers, LineReading, ::testing::Values(Reader::kHandle, Reader::kStream),
                         [](const auto& info) {
                           return std::string(info.param == Reader::kHandle ? "Handle" : "Stream");
                         });

std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(FileStream, PositionAfterALineIsTheOffsetOfTheNext) {
  TempDir dir;
  Handle h = open_or_fail(dir.file("p.txt", "ab\r\ncd\n"));
  static FileStream s;
  stream_attach(&s, h);
  char buf[16];
  ASSERT_EQ(stream_read_line(&s, buf, sizeof buf), 2);
  EXPECT_EQ(s.position, 4u);
  EXPECT_EQ(s.buffer_base + static_cast<uint64_t>(s.consumed), s.position);
  ASSERT_EQ(stream_read_line(&s, buf, sizeof buf), 2);
  EXPECT_EQ(s.position, 7u);
  file_close(h);
}

TEST(FileStream, ReadAcrossARefillAndAtTheEnd) {
  TempDir dir;
  std::string data = pattern(100000);
  Handle h = open_or_fail(dir.file("big.bin", data));
  static FileStream s;
  stream_attach(&s, h);
  static char out[70000];
  ASSERT_EQ(stream_read(&s, out, 70000), 70000);
  EXPECT_EQ(std::string(out, 70000), data.substr(0, 70000));
  EXPECT_EQ(s.position, 70000u);
  EXPECT_EQ(s.buffer_base, 65536u);
  EXPECT_EQ(s.filled, 100000 - 65536);
  ASSERT_EQ(stream_read(&s, out, 40000), 30000);
  EXPECT_EQ(std::string(out, 30000), data.substr(70000));
  EXPECT_EQ(s.position, 100000u);
  EXPECT_EQ(stream_read(&s, out, 10), 0);
  EXPECT_EQ(s.position, 100000u);
  file_close(h);
}

TEST(FileStream, SeekThenReadLineStartsAtTheNewPosition) {
  TempDir dir;
  Handle h = open_or_fail(dir.file("s.txt", "0123456789abc\r\ndef\nlast\n"));
  static FileStream s;
  stream_attach(&s, h);
  char buf[32];
  ASSERT_EQ(stream_read_line(&s, buf, sizeof buf), 13);  // fills the buffer first
  stream_seek(&s, 10);
  EXPECT_EQ(s.position, 10u);
  EXPECT_EQ(s.filled, 0);
  ASSERT_EQ(stream_read_line(&s, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(s.position, 15u);
  ASSERT_EQ(stream_read_line(&s, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "def");
  file_close(h);
}

TEST(FileStream, AttachStartsAtTheHandlesPosition) {
  TempDir dir;
  Handle h = open_or_fail(dir.file("a.txt", "skip\nkeep\n"));
  file_seek(h, 5);
  static FileStream s;
  stream_attach(&s, h);
  EXPECT_EQ(s.position, 5u);
  EXPECT_EQ(s.buffer_base, 5u);
  char buf[16];
  ASSERT_EQ(stream_read_line(&s, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "keep");
  file_close(h);
}

TEST(File, SeekToTheEndAndTell) {
  TempDir dir;
  Handle h = open_or_fail(dir.file("e.txt", "12345678"));
  file_seek(h, -1);
  EXPECT_EQ(file_tell(h), 8);
  file_seek(h, 3);
  EXPECT_EQ(file_tell(h), 3);
  char c = 0;
  EXPECT_EQ(file_read(h, &c, 1), 1);
  EXPECT_EQ(c, '4');
  file_close(h);
}

// The handle-name tests run in a fresh process (a death test's child,
// started anew): the name slots are never given back, and the earlier tests
// of the binary may have used all 100. The child shows what it found on the
// error channel.
void show(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

TEST(FileDeathTest, OpenNamesTheHandleAndCloseMarksItClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  std::string path = dir.file("named.txt", "x");
  EXPECT_EXIT(
      {
        Handle h = kInvalidHandle;
        const int opened = file_open(path.c_str(), 0, &h);
        char open_name[kHandleNameMax + 1];
        handle_name_get(h, open_name);
        const int closed = file_close(h);
        char closed_name[kHandleNameMax + 1];
        handle_name_get(h, closed_name);
        show("open " + std::to_string(opened) + " [" + open_name + "], close " +
             std::to_string(closed) + " [" + closed_name + "]");
        os_exit(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::StrEq("open 0 [" + path + "], close 0 [(closed)]"));
}

TEST(File, OpenFailuresLeaveTheInvalidHandle) {
  TempDir dir;
  const std::string names[] = {dir.name("missing.txt"), dir.path.string()};
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    Handle h = 12345;
    EXPECT_EQ(file_open(n.c_str(), 0, &h), 1);
    EXPECT_EQ(h, kInvalidHandle);
  }
}

TEST(File, ASecondOpenOfAHeldFileFailsUntilItIsClosed) {
  TempDir dir;
  std::string path = dir.file("held.txt", "data");
  Handle first = open_or_fail(path);
  Handle second = 0;
  EXPECT_EQ(file_open(path.c_str(), 0, &second), 1);
  EXPECT_EQ(second, kInvalidHandle);
  EXPECT_EQ(file_close(first), 0);
  Handle third = open_or_fail(path);
  EXPECT_EQ(file_close(third), 0);
}

TEST(FileDeathTest, AnotherProcessCannotOpenOrCreateAHeldFile) {
  TempDir dir;
  std::string path = dir.file("held.txt", "keep me");
  Handle held = open_or_fail(path);
  // The child opens the file afresh: a new open file description, which the
  // parent's lock keeps out.
  EXPECT_EXIT(
      {
        Handle h = 0;
        os_exit(file_open(path.c_str(), 2, &h) == 1 && h == kInvalidHandle ? 7 : 0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        std_handles_init();
        Handle h = 0;
        file_create(path.c_str(), 0, &h);
        os_exit(0);
      },
      ::testing::ExitedWithCode(1),
      ::testing::StrEq(test_channel::lines("listsync: cannot create " + path + ": " +
                                           test_reasons::create_failure(path) + "\n")));
  // The lock's refusal (a sharing violation on Windows) is told in words of
  // the program's own, the same on both systems.
  EXPECT_EQ(test_reasons::create_failure(path), "in use by another process");
  file_close(held);
  EXPECT_EQ(read_all(path), "keep me");  // the refused create truncated nothing
}

TEST(FileDeathTest, CreateMakesTheFileNewAndNamesTheHandle) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  std::string path = dir.file("out.txt", "old contents");
  EXPECT_EXIT(
      {
        Handle h = kInvalidHandle;
        const int created = file_create(path.c_str(), 0, &h);
        char name[kHandleNameMax + 1];
        handle_name_get(h, name);
        const size_t written = handle_write(h, "new", 3);
        file_seek(h, 0);
        char buf[16] = {};
        const int got = file_read(h, buf, sizeof buf - 1);
        const int closed = file_close(h);
        show("create " + std::to_string(created) + " [" + name + "], wrote " +
             std::to_string(written) + ", read back " + std::to_string(got) + " [" + buf +
             "], close " + std::to_string(closed));
        os_exit(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::StrEq("create 0 [" + path + "], wrote 3, read back 3 [new], close 0"));
  EXPECT_EQ(read_all(path), "new");
}

// What stands under a name that the run creates its own file at: each case
// is made, then file_create and file_create_new are tried on it. Nothing
// is ever written through a link or into a file that was there: a link's
// target and a file of another name keep their bytes.
TEST(File, OwnFilesAreMadeNewAndNeverThroughALink) {
  TempDir dir;
  const std::string target = dir.file("target", "the user's file");
  std::error_code no_links;
  fs::create_symlink(target, dir.name("probe"), no_links);
  if (no_links) GTEST_SKIP() << "the file system makes no links";
  fs::remove(dir.name("probe"));
  enum Kind { kNothing, kFile, kLink, kDanglingLink, kHardLink, kFolder };
  const struct {
    const char* label;
    Kind kind;
    bool create;      // file_create makes the file
    bool create_new;  // file_create_new makes it
  } cases[] = {
      {"nothing there", kNothing, true, true},
      {"an earlier file", kFile, true, false},
      {"a link to the user's file", kLink, true, false},
      {"a link to nothing", kDanglingLink, true, false},
      {"a second name of the user's file", kHardLink, true, false},
      {"a folder", kFolder, false, false},
  };
  for (const auto& c : cases) {
    for (const bool fresh : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (fresh ? ", file_create_new" : ", os_create (as file_create)"));
      const std::string name = dir.name("own");
      std::error_code ignored;
      fs::remove_all(name, ignored);
      switch (c.kind) {
        case kNothing: break;
        case kFile: dir.file("own", "old"); break;
        case kLink: fs::create_symlink(target, name); break;
        case kDanglingLink: fs::create_symlink(dir.name("nowhere"), name); break;
        case kHardLink: fs::create_hard_link(target, name); break;
        case kFolder: fs::create_directory(name); break;
      }
      Handle h = kInvalidHandle;
      const bool made = fresh ? file_create_new(name.c_str(), &h) == 0
                              : os_create(name.c_str(), &h) == 0;
      EXPECT_EQ(made, fresh ? c.create_new : c.create);
      if (made) {
        EXPECT_EQ(handle_write(h, "new", 3), 3u);
        file_close(h);
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_EQ(read_all(name), "new");
      } else {
        EXPECT_EQ(h, kInvalidHandle);
        EXPECT_NE(std::string(os_last_error_text()), "");
      }
      EXPECT_EQ(read_all(target), "the user's file");
      EXPECT_FALSE(fs::exists(dir.name("nowhere")));
    }
  }
}

// file_open_own reads only a regular file that stands under the name
// itself; file_replace puts a file in place of a link without touching
// what the link points to, and file_truncate cuts a file back.
TEST(File, OwnFilesAreReadReplacedAndCutWithoutFollowingLinks) {
  TempDir dir;
  const std::string target = dir.file("target", "the user's file");
  std::error_code no_links;
  fs::create_symlink(target, dir.name("link"), no_links);
  if (no_links) GTEST_SKIP() << "the file system makes no links";
  Handle h = kInvalidHandle;
  EXPECT_EQ(file_open_own(dir.name("link").c_str(), &h), 1);
  EXPECT_EQ(h, kInvalidHandle);
  EXPECT_EQ(file_open_own(dir.name("missing").c_str(), &h), 1);
  ASSERT_EQ(file_open_own(target.c_str(), &h), 0);
  char buf[32] = {};
  EXPECT_EQ(file_read(h, buf, sizeof buf - 1), 15);
  file_close(h);

  const std::string part = dir.file("out.part", "the whole output\n");
  ASSERT_EQ(file_open(part.c_str(), 2, &h), 0);
  EXPECT_EQ(file_truncate(h, 9), 0);
  EXPECT_EQ(file_sync(h), 0);
  file_close(h);
  EXPECT_EQ(file_replace(part.c_str(), dir.name("link").c_str()), 0);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::is_symlink(dir.name("link")));
  EXPECT_EQ(read_all(dir.name("link")), "the whole");
  EXPECT_EQ(read_all(target), "the user's file");
  EXPECT_EQ(file_replace(part.c_str(), target.c_str()), 1);  // gone already
  EXPECT_EQ(read_all(target), "the user's file");
}

TEST(FileDeathTest, CreateInAMissingFolderEndsWithTheCreateFailureReport) {
  TempDir dir;
  std::string path = dir.name("no such folder/out.txt");
  EXPECT_EXIT(
      {
        std_handles_init();
        Handle h = 0;
        file_create(path.c_str(), 0, &h);
        os_exit(0);
      },
      ::testing::ExitedWithCode(1),
      ::testing::StrEq(test_channel::lines("listsync: cannot create " + path + ": " +
                                           test_reasons::create_failure(path) + "\n")));
  EXPECT_NE(test_reasons::create_failure(path), "");
}

// The debugger output of a death test's child, on its error channel as it
// is (no line-end translation).
void debug_to_stderr(const char* text) {
  const Handle err = os_std_handle(kOsStdErr);
  os_write(err, "[debug] ", 8);
  os_write(err, text, strlen(text));
}

// The user reads the file and why; the code position and the counts go to
// the debugger output.
TEST(FileDeathTest, ShortExactReadEndsWithTheShortReadReport) {
  TempDir dir;
  std::string path = dir.file("short.bin", "12345");
  EXPECT_EXIT(
      {
        std_handles_init();
        os_set_debug_sink(debug_to_stderr);
        Handle h = 0;
        file_open(path.c_str(), 0, &h);
        char buf[16];
        file_read_exact(h, buf, 9);
        os_exit(0);
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(
          ::testing::StartsWith("[debug] listsync: short read at "),
          ::testing::ContainsRegex("^[^\n]*: handle [0-9A-F]+, buffer [0-9A-F]+, 9 bytes asked"),
          HasSubstr(", 9 bytes asked, 5 read (\"" + path + "\")\nlistsync: cannot read "),
          // The debugger line ends with LF as it is; the report with the
          // standard channels' line end.
          ::testing::EndsWith("\nlistsync: cannot read " + path +
                              ": the file ends before the data that the run expects" +
                              test_channel::lines("\n"))));
}

TEST(File, ExactReadOfTheWholeCount) {
  TempDir dir;
  Handle h = open_or_fail(dir.file("exact.bin", "123456"));
  char buf[4] = {};
  EXPECT_EQ(file_read_exact(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "123");
  file_close(h);
}

TEST(FileDeathTest, HandleZeroWarnsAndReadsNothing) {
  EXPECT_EXIT(
      {
        std_handles_init();
        char buf[8];
        int a = file_read(kNoHandle, buf, 7);
        int b = file_read_exact(kNoHandle, buf, 5);
        os_exit(a == 0 && b == 0 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3),
      ::testing::AllOf(HasSubstr("A read of 7 bytes was asked of a handle that names no file"),
                       HasSubstr("A read of 5 bytes")));
}

// "." goes; ".." stays on POSIX, where only the file system knows what it
// means behind a symbolic link, and is folded on Windows, as the system
// does there.
TEST(File, FullPathDropsDotsWhetherOrNotTheFileExists) {
  const std::string cwd = fs::current_path().string();
  const std::string up = fs::current_path().parent_path().string();
  struct Case {
    std::string name;
    std::string want;
  };
  // In the system's own form: from the root with slashes on POSIX; on
  // Windows with a drive and backslashes, slashes read as backslashes.
  const Case posix_cases[] = {
      {"a/./b/../c.txt", cwd + "/a/b/../c.txt"},
      {"../x", cwd + "/../x"},
      {"/x/y/../../z", "/x/y/../../z"},
      {"/..", "/.."},
      {"//a//b/.", "/a/b"},
      {"./", cwd},
      {"/a/b/../../..", "/a/b/../../.."},
  };
  const Case windows_cases[] = {
      {"a\\.\\b\\..\\c.txt", cwd + "\\a\\c.txt"},
      {"a/./b/../c.txt", cwd + "\\a\\c.txt"},
      {"..\\x", up + "\\x"},
      {"C:\\x\\y\\..\\..\\z", "C:\\z"},
      {"C:/x/y/../../z", "C:\\z"},
      {"C:\\..", "C:\\"},
      {"C:\\a\\b\\..\\..\\..", "C:\\"},
  };
  const std::vector<Case> cases =
      os_path_separator() == '/' ? std::vector<Case>(std::begin(posix_cases), std::end(posix_cases))
                                 : std::vector<Case>(std::begin(windows_cases), std::end(windows_cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char dst[kFullPathSize];
    ASSERT_EQ(file_full_path(c.name.c_str(), dst), 0);
    EXPECT_EQ(std::string(dst), c.want);
  }
}

TEST(File, FullPathOf260CharactersOrMoreFails) {
  struct Case {
    size_t length;  // of the full path
    int result;
  } cases[] = {{259, 0}, {260, 1}, {1000, 1}, {9000, 1}};
  // A name that is its own full path: from the root, or from a drive.
  const std::string root = os_path_separator() == '/' ? "/" : "C:\\";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string name = root + std::string(c.length - root.size(), 'n');
    char dst[kFullPathSize];
    memset(dst, 'Q', sizeof dst);
    ASSERT_EQ(file_full_path(name.c_str(), dst), c.result);
    EXPECT_EQ(std::string(dst), c.result == 0 ? name : "");
  }
  char dst[kFullPathSize] = "Q";
  EXPECT_EQ(file_full_path("", dst), 1);
  EXPECT_STREQ(dst, "");
}

TEST(File, DeleteRemovesTheFileAndFailsForAMissingOne) {
  TempDir dir;
  std::string path = dir.file("gone.txt", "x");
  EXPECT_EQ(file_delete(path.c_str()), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(file_delete(path.c_str()), 1);
}

}  // namespace

namespace {

// The same file under another name (a hard or a symbolic link) is the same;
// a namesake with other bytes, a missing name and a device are not.
TEST(File, SameFileIsFoundThroughLinksOnly) {
  TempDir dir;
  const std::string list = dir.file("list.lst", "the list\n");
  const std::string other = dir.file("other.lst", "the list\n");
  std::error_code no_links;
  fs::create_hard_link(list, dir.name("hard"), no_links);
  fs::create_symlink(list, dir.name("soft"), no_links);
  if (no_links) GTEST_SKIP() << "the file system makes no links";
  Handle h = kNoHandle;
  ASSERT_EQ(file_open(list.c_str(), 0, &h), 0);
  const struct {
    std::string name;
    bool same;
  } cases[] = {
      {list, true}, {dir.name("hard"), true}, {dir.name("soft"), true},
      {other, false}, {dir.name("missing"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_same(h, c.name.c_str()), c.same);
  }
  file_close(h);
  // Two names of one device are not "the same file": nothing there is lost.
  Handle device = kNoHandle;
  if (file_open("/dev/null", 0, &device) == 0) {
    EXPECT_FALSE(file_same(device, "/dev/null"));
    file_close(device);
  }
}

}  // namespace
