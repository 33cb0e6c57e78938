/*
 * Checks that os_screen_utf8 follows the LC_ALL set before each call, and os_char_width against
 * sample code points.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/os.h"

namespace {

// Sets LC_ALL for one test and puts the old value back.
class LcAll {
 public:
  explicit LcAll(const char* value) {
    const char* old = std::getenv("LC_ALL");
    had_ = old != nullptr;
    // Copied before the setenv below, which may invalidate the pointer from getenv.
    if (had_) saved_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~LcAll() {
    if (had_) {
      setenv("LC_ALL", saved_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(PosixLocale, TheCharacterSetOfTheUsersLocaleDecides) {
  // A null locale only queries; the name is copied because a later setlocale call may overwrite
  // it.
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  {
    LcAll utf8("C.UTF-8");
    EXPECT_TRUE(os_screen_utf8());
  }
  {
    LcAll plain("C");
    EXPECT_FALSE(os_screen_utf8());
  }
  {
    LcAll unknown("xx_NO.such-locale");
    EXPECT_FALSE(os_screen_utf8());
  }
  // The C library's own locale is left as it was.
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

TEST(PosixLocale, CellWidthsComeFromTheCharacterTables) {
  struct Case {
    uint32_t code_point;
    int width;
  };
  // Wide characters such as U+4E2D take two cells, the combining accent U+0301 none; the control
  // U+0085 and the unassigned U+0378 give -1.
  const Case cases[] = {
      {'a', 1}, {0xE4, 1}, {0x4E2D, 2}, {0xFF21, 2}, {0x1F600, 2},
      {0x0301, 0}, {0x200B, 0}, {0x0085, -1}, {0x0378, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_point);
    EXPECT_EQ(os_char_width(c.code_point), c.width);
  }
}

}  // namespace
