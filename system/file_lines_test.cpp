// The block-wise line readers against the rule they implement: one byte at
// a time, LF ends a line, CR is dropped, a full buffer ends the line without
// taking a further byte. Each reader must give the same lines and leave its
// handle (file_read_line) or stream (stream_read_line) exactly behind the
// bytes that the line took.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system/file.h"

namespace {

namespace fs = std::filesystem;

// One line as the byte-by-byte rule reads it: the result, the text, and the
// offset behind the last byte taken.
struct ModelLine {
  int result;
  std::string text;
  size_t end;
};

// size is at least 2 (a buffer of 1 byte gives empty lines for ever).
std::vector<ModelLine> model_lines(const std::string& bytes, int size) {
  std::vector<ModelLine> out;
  size_t at = 0;
  for (;;) {
    std::string text;
    bool ended = false;
    while (static_cast<int>(text.size()) < size - 1) {
      if (at == bytes.size()) break;
      char c = bytes[at++];
      if (c == '\n') {
        ended = true;
        break;
      }
      if (c != '\r') text += c;
    }
    if (static_cast<int>(text.size()) == size - 1) ended = true;
    if (text.empty() && !ended) {
      out.push_back({-1, "", at});
      return out;
    }
    out.push_back({static_cast<int>(text.size()), text, at});
  }
}

struct Case {
  const char* label;
  std::string bytes;
  std::vector<int> sizes;
};

std::string repeat(const std::string& piece, int times) {
  std::string t;
  for (int i = 0; i < times; ++i) t += piece;
  return t;
}

std::vector<Case> cases() {
  return {
      {"crlf lines", "ab\r\ncd", {2, 3, 4, 256}},
      {"empty file", "", {2, 3}},
      {"one line feed", "\n", {2, 3}},
      {"carriage returns only", "\r\r\r", {2, 5}},
      {"cr inside a line", "a\rb\n", {2, 3, 4}},
      {"exactly full lines", "abcd\nabc\n\nx", {3, 4, 5}},
      {"cr at the cut", "ab\rc\r\nde\r\r\n", {3, 4}},
      // CRs everywhere push a line's bytes past the block of a buffer-sized
      // line: the readers must go on reading.
      {"many crs", repeat("x\r", 3000) + "\n" + repeat("\r", 5000) + "y\r\n", {256, 1024, 4096}},
      {"long lines", repeat("0123456789", 500) + "\r\n" + repeat("z", 4095) + "\n", {1024, 4096}},
      // Longer than one stream fill: lines that cross the refill.
      {"beyond a stream fill", repeat("line of the list file with crlf\r\n", 2500) + "tail", {64, 1024}},
  };
}

class FileLines : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("listsync_file_lines_" +
            std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  Handle open(const std::string& bytes) {
    const std::string path = (dir_ / "lines.txt").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    Handle h = kInvalidHandle;
    EXPECT_EQ(file_open(path.c_str(), 0, &h), 0);
    return h;
  }
  fs::path dir_;
};

TEST_F(FileLines, FileReadLineLeavesTheHandleBehindTheLine) {
  for (const Case& c : cases()) {
    for (int size : c.sizes) {
      SCOPED_TRACE(std::string(c.label) + ", size " + std::to_string(size));
      Handle h = open(c.bytes);
      std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
      for (const ModelLine& want : model_lines(c.bytes, size)) {
        ASSERT_EQ(file_read_line(h, buf.data(), size), want.result);
        if (want.result >= 0) {
          EXPECT_EQ(std::string(buf.data()), want.text);
        }
        EXPECT_EQ(file_tell(h), static_cast<int64_t>(want.end));
      }
      file_close(h);
    }
  }
}

TEST_F(FileLines, StreamReadLineKeepsPositionAtTheNextUnreadByte) {
  static FileStream stream;
  for (const Case& c : cases()) {
    for (int size : c.sizes) {
      SCOPED_TRACE(std::string(c.label) + ", size " + std::to_string(size));
      Handle h = open(c.bytes);
      stream_attach(&stream, h);
      std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
      for (const ModelLine& want : model_lines(c.bytes, size)) {
        ASSERT_EQ(stream_read_line(&stream, buf.data(), size), want.result);
        if (want.result >= 0) {
          EXPECT_EQ(std::string(buf.data()), want.text);
        }
        EXPECT_EQ(stream.position, want.end);
        EXPECT_EQ(stream.position, stream.buffer_base + static_cast<uint64_t>(stream.consumed));
        EXPECT_LE(stream.consumed, stream.filled);
      }
      file_close(h);
    }
  }
}

}  // namespace
