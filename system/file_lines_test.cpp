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

 public:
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

// Reads the case's lines through a stream, as any text or as checked text,
// against the rule, in every buffer size of the case.
void expect_stream_lines(FileLines& t, const Case& c, bool checked) {
  static FileStream stream;
  for (int size : c.sizes) {
    SCOPED_TRACE(std::string(c.label) + ", size " + std::to_string(size));
    Handle h = t.open(c.bytes);
    stream_attach(&stream, h);
    if (checked) stream_text_checked(&stream);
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

TEST_F(FileLines, StreamReadLineKeepsPositionAtTheNextUnreadByte) {
  for (const Case& c : cases()) expect_stream_lines(*this, c, false);
}

// Text that has passed the start-up's check: every CR is followed by a CR
// or an LF, or ends the file.
bool checked_text(const std::string& bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == '\r' && bytes[i + 1] != '\r' && bytes[i + 1] != '\n') return false;
  }
  return bytes.find('\0') == std::string::npos;
}

// On checked text a stream that knows it looks for the LF alone: the same
// lines, positions and cuts as the rule that drops every CR, also where a
// run of CRs stands at a cut or across a refill.
TEST_F(FileLines, StreamReadLineOnCheckedTextGivesTheSameLines) {
  std::vector<Case> all = cases();
  // (The first line of a fill comes through the refill; the runs follow it.)
  all.push_back({"cr runs before the line ends", "first\nab\r\r\r\ncd\r\n\r\r\r\nx\r\r",
                 {2, 3, 4, 5, 256}});
  all.push_back({"crs across the refill",
                 std::string(65533, 'x') + "\r\r\r\nnext\r\n" + std::string(70000, 'y') + "\r\n",
                 {1024, 8192, 65536, 65537}});
  int checked = 0;
  for (const Case& c : all) {
    if (!checked_text(c.bytes)) continue;
    ++checked;
    expect_stream_lines(*this, c, true);
  }
  EXPECT_GE(checked, 8);
}

// A stream's block check sees every block that a refill brings, once, from
// the offset it was read at, before any of its bytes is delivered.
TEST_F(FileLines, BlockCheckSeesEachBlockBeforeItsLines) {
  static FileStream stream;
  struct Seen {
    std::string bytes;
    std::vector<uint64_t> bases;
    bool before = true;
    const FileStream* s = nullptr;
  } seen;
  const std::string bytes = repeat("a line of a list file\r\n", 7000);  // three fills
  Handle h = open(bytes);
  stream_attach(&stream, h);
  seen.s = &stream;
  stream_watch_blocks(
      &stream,
      [](void* context, const uint8_t* block, int n, uint64_t base) {
        Seen& v = *static_cast<Seen*>(context);
        v.before = v.before && v.s->consumed == 0 && v.s->buffer_base == base;
        v.bases.push_back(base);
        v.bytes.append(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
      },
      &seen);
  char line[64];
  int lines = 0;
  while (stream_read_line(&stream, line, sizeof line) >= 0) ++lines;
  EXPECT_EQ(lines, 7000);
  EXPECT_TRUE(seen.before);
  EXPECT_EQ(seen.bytes, bytes);
  EXPECT_EQ(seen.bases, (std::vector<uint64_t>{0, 65536, 131072}));
  // Bound again, the stream has no check.
  file_seek(h, 0);
  stream_attach(&stream, h);
  EXPECT_EQ(stream.block_check, nullptr);
  EXPECT_FALSE(stream.text_checked);
  file_close(h);
}

}  // namespace
