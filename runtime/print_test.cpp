// print_line writes what print_text of the text and then of a line feed
// write, byte for byte, whatever the text's length and line feeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os.h"
#include "runtime/print.h"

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

}  // namespace
