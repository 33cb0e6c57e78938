#include "system/write_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/print.h"
#include "system/crash.h"
#include "system/file.h"
#include "system/process.h"
#include "test/files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using testing::HasSubstr;

// A file of a scratch folder (named after the build and the test, so that a
// death test's child finds the parent's) with a write stream bound to it.
class WriteStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string tag = std::to_string(std::hash<std::string>{}(LISTSYNC_BINARY));
    dir_ = fs::temp_directory_path() / ("listsync_write_stream_" + tag) /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::create_directories(dir_);
    path_ = (dir_ / "out").string();
  }
  void TearDown() override {
    close();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void open() {
    ASSERT_EQ(file_create(path_.c_str(), 0, &handle_), 0);
    write_stream_attach(&stream_, handle_);
  }
  void close() {
    if (handle_ == kNoHandle) return;
    write_stream_detach(&stream_);
    file_close(handle_);
    handle_ = kNoHandle;
  }
  // The file's bytes: while the test holds it, through the test's handle
  // (a held file opens for nobody else on Windows), which then stands at
  // the end again; once closed, from the file.
  std::string written() const {
    if (handle_ == kNoHandle) return read_file(path_);
    return held(handle_);
  }
  static std::string held(Handle h) {
    std::string bytes;
    os_seek(h, 0);
    char block[4096];
    for (size_t n; (n = os_read(h, block, sizeof block)) > 0;) bytes.append(block, n);
    os_seek(h, -1);
    return bytes;
  }

  fs::path dir_;
  std::string path_;
  Handle handle_ = kNoHandle;
  static WriteStream stream_;
};

WriteStream WriteStreamTest::stream_;

TEST_F(WriteStreamTest, TextsReachTheFileAsPrintingWritesThem) {
  open();
  write_stream_text(&stream_, TXT("a\nb"));
  write_stream_text(&stream_, 'c');
  write_stream_text(&stream_, 0);
  write_stream_line(&stream_, TXT("line"));
  write_stream_line(&stream_, TXT("two\nparts"));
  write_stream_line(&stream_, "");
  write_stream_fmt(&stream_, TXT("%u new entr%3p\n"), 3u);
  write_stream_bytes(&stream_, "x\ny", 3);  // bytes stay as they are
  write_stream_text(&stream_, "cr\r\n");     // a CR already there is kept
  EXPECT_EQ(written(), "") << "written before a flush";
  write_stream_flush(&stream_);
  EXPECT_EQ(written(),
            "a\r\nbcline\r\ntwo\r\nparts\r\n\r\n3 new entries\r\nx\nycr\r\r\n");
  write_stream_flush(&stream_);  // nothing more to write
  write_stream_line(&stream_, TXT("more"));
  close();
  EXPECT_EQ(written(), "a\r\nbcline\r\ntwo\r\nparts\r\n\r\n3 new entries\r\nx\nycr\r\r\nmore\r\n");
}

// A line of known length: its n bytes, each line feed as CR LF, and the
// line break; nothing behind them is read, and no NUL is needed.
TEST_F(WriteStreamTest, ALineOfKnownLengthIsWrittenAsWriteStreamLineWritesIt) {
  open();
  const char buffer[] = {'a', 'b', 'c', 'X', 'Y'};  // no NUL
  write_stream_line_n(&stream_, buffer, 3);
  write_stream_line_n(&stream_, buffer, 0);
  write_stream_line_n(&stream_, "one\ntwo\n", 8);
  const std::string longer(70000, 'l');  // more than the buffer holds
  write_stream_line_n(&stream_, longer.data(), longer.size());
  close();
  EXPECT_EQ(written(), "abc\r\n\r\none\r\ntwo\r\n\r\n" + longer + "\r\n");
}

TEST_F(WriteStreamTest, AFullBufferIsWrittenOutWholeAndTheRestWaits) {
  open();
  const std::string big(kWriteBufferSize + 100, 'q');
  write_stream_bytes(&stream_, big.data(), kWriteBufferSize - 1);
  EXPECT_EQ(written().size(), 0u);
  write_stream_bytes(&stream_, big.data(), 1);
  EXPECT_EQ(written().size(), 0u) << "a buffer just full waits for the next byte";
  write_stream_bytes(&stream_, big.data(), 2);
  EXPECT_EQ(written().size(), static_cast<size_t>(kWriteBufferSize));
  // More than a buffer at once: whole buffers go out as they fill.
  write_stream_bytes(&stream_, big.data(), big.size());
  EXPECT_EQ(written().size(), 2u * kWriteBufferSize);
  close();
  EXPECT_EQ(written(), std::string(2 * kWriteBufferSize + 102, 'q'));
}

TEST_F(WriteStreamTest, FlushAllWritesEveryAttachedStreamAndNoDetachedOne) {
  open();
  static WriteStream second;
  Handle other = kNoHandle;
  const std::string other_path = (dir_ / "other").string();
  ASSERT_EQ(file_create(other_path.c_str(), 0, &other), 0);
  write_stream_attach(&second, other);
  write_stream_line(&stream_, TXT("first"));
  write_stream_line(&second, TXT("second"));
  write_stream_flush_all();
  EXPECT_EQ(written(), "first\r\n");
  EXPECT_EQ(held(other), "second\r\n");
  // Detaching writes the stream out; flush_all passes it over afterwards.
  write_stream_line(&second, TXT("last"));
  write_stream_detach(&second);
  EXPECT_EQ(held(other), "second\r\nlast\r\n");
  write_stream_bytes(&second, "lost", 4);
  write_stream_flush_all();
  EXPECT_EQ(held(other), "second\r\nlast\r\n");
  file_close(other);
}

// A fixed pause of the run writes every stream out before it waits: while
// nothing happens, the file holds every line written so far.
Handle paused_handle = kNoHandle;
std::string held_at_pause;

TEST_F(WriteStreamTest, AFixedPauseWritesTheBufferOutBeforeItWaits) {
  open();
  write_stream_line(&stream_, TXT("before the pause"));
  EXPECT_EQ(written(), "");
  paused_handle = handle_;
  held_at_pause = "(no pause)";
  os_set_sleep_hook([](int) { held_at_pause = held(paused_handle); });
  proc_pause(1000);
  os_set_sleep_hook(nullptr);
  EXPECT_EQ(held_at_pause, "before the pause\r\n");
}

TEST_F(WriteStreamTest, AFlushThatInterruptsAWriteWritesOnlyWhatTheFileLacks) {
  open();
  write_stream_line(&stream_, TXT("before"));
  write_stream_flush(&stream_);
  write_stream_line(&stream_, TXT("0123456789"));
  // As if a signal came while the stream's own flush was under way, after
  // its write had put the first four bytes of the buffer into the file.
  stream_.writing.store(true);
  handle_write(handle_, stream_.buffer, 4);
  write_stream_flush(&stream_);
  EXPECT_EQ(written(), "before\r\n0123456789\r\n");
  EXPECT_FALSE(stream_.writing.load());
  // And once that write had put all of it there.
  write_stream_line(&stream_, TXT("abc"));
  stream_.writing.store(true);
  handle_write(handle_, stream_.buffer, 5);
  write_stream_flush(&stream_);
  EXPECT_EQ(written(), "before\r\n0123456789\r\nabc\r\n");
}

TEST_F(WriteStreamTest, EveryWayOutWritesTheBufferFirst) {
  const bool posix = os_path_separator() == '/';
  const struct {
    const char* name;
    void (*leave)();
    testing::ExitedWithCode code;
    bool posix_only;
  } ways[] = {
      {"exit", [] { os_exit(3); }, testing::ExitedWithCode(3), false},
      {"fatal report", [] { fatal_report(TXT("stop")); }, testing::ExitedWithCode(1), false},
      // A software exception reaches the crash filter as every fault does.
      {"crash report",
       [] {
         crash_install(nullptr, 0, nullptr, nullptr, nullptr);
         os_raise_exception(0xE0000001);
       },
       testing::ExitedWithCode(1), false},
      {"termination signal", [] { std::raise(SIGTERM); }, testing::ExitedWithCode(128 + SIGTERM),
       true},
      {"interrupt", [] { std::raise(SIGINT); }, testing::ExitedWithCode(128 + SIGINT), true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    if (way.posix_only && !posix) continue;
    EXPECT_EXIT(
        {
          open();
          write_stream_line(&stream_, TXT("kept"));
          way.leave();
        },
        way.code, "");
    EXPECT_EQ(written(), "kept\r\n");
  }
}

// A handle open for reading only refuses every write, as a full disk would,
// without sharing a device that other tests lock (files are held without
// sharing: /dev/full serves the real program's test).
TEST_F(WriteStreamTest, AWriteThatFailsAtTheFlushReportsTheFileAndEndsWithCode1) {
  test_files::write_file(path_, "");
  EXPECT_EXIT(
      {
        ASSERT_EQ(file_open(path_.c_str(), 0, &handle_), 0);
        write_stream_attach(&stream_, handle_);
        write_stream_line(&stream_, TXT("lost"));
        write_stream_flush(&stream_);
        os_exit(0);
      },
      testing::ExitedWithCode(1), HasSubstr("listsync: cannot write " + path_ + ": "));
  EXPECT_EQ(read_file(path_), "");
}

}  // namespace
