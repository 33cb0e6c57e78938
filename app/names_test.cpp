#include "app/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test/chars.h"

namespace {

using test_chars::times;

// The cut of a name inside a longer text is decided on the name's own bytes:
// a UTF-8 name followed by a Latin-1 byte in its line is still cut as UTF-8,
// and the cut never reaches past the name.
TEST(Names, ANameInsideItsLineIsJudgedOnItsOwnBytes) {
  test_chars::Locale locale;
  const std::string name = times("\xC3\xA4", 80);
  const std::string line = name + "\" \xFC rest";
  EXPECT_EQ(name_fit(line.c_str(), static_cast<int>(name.size()), kNameChars), 140);
  // A name shorter than the limits fits whole, the rest of the line aside.
  const std::string short_line = "Gr\xC3\xB6\xC3\x9F" "e\" " + times("x", 100);
  EXPECT_EQ(name_fit(short_line.c_str(), 7, kNameChars), 7);
  // 60 characters in 120 bytes: under the character limit, so whole.
  const std::string sixty = times("\xC3\xA4", 60) + "\" " + times("x", 100);
  EXPECT_EQ(name_fit(sixty.c_str(), 120, kNameChars), 120);
}

TEST(Names, CopyAndCutKeepEveryByteOfANameThatFits) {
  test_chars::Locale locale;
  char buf[kNameBufferBytes];
  name_copy(buf, "M\xFCller", kNameChars);
  EXPECT_STREQ(buf, "M\xFCller");
  std::string long_name = times("\xE4\xB8\xAD", 70);  // 210 bytes
  name_copy(buf, long_name.c_str(), kNameChars);
  EXPECT_EQ(std::string(buf), times("\xE4\xB8\xAD", 66));
  EXPECT_FALSE(name_cut(buf, kNameChars));
  EXPECT_TRUE(name_cut(buf, 10));
  EXPECT_EQ(std::string(buf), times("\xE4\xB8\xAD", 10));
}

// A name of known length inside its line is copied as name_copy copies the
// same name on its own: cut by the same rule, nothing of the line behind.
TEST(Names, ANameOfKnownLengthIsCopiedAsOnItsOwn) {
  for (bool utf8 : {true, false}) {
    test_chars::Locale locale(utf8);
    const std::string names[] = {"",
                                 "Hammer",
                                 "M\xFCller",
                                 times("n", 70),
                                 times("n", 71),
                                 times("\xC3\xA4", 80),
                                 times("\xE4\xB8\xAD", 70),
                                 times("x", 250)};
    for (const std::string& name : names) {
      SCOPED_TRACE(testing::Message() << "utf8 " << utf8 << ", " << name.size() << " bytes");
      for (int max : {kNameChars, 10, kNameMaxBytes}) {
        char alone[kNameBufferBytes];
        name_copy(alone, name.c_str(), max);
        const std::string line = name + "\" 12 34 \xFC rest of the line";
        char inside[kNameBufferBytes + 8];
        std::memset(inside, '#', sizeof inside);
        const int n = name_copy_n(inside, line.data(), static_cast<int>(name.size()), max);
        EXPECT_STREQ(inside, alone);
        EXPECT_EQ(n, static_cast<int>(std::strlen(alone)));
        EXPECT_EQ(inside[kNameBufferBytes], '#');
      }
    }
  }
}

}  // namespace
