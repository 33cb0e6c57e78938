#include "widgets/choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/os.h"
#include "runtime/parse.h"
#include "test/screen.h"

namespace {

// The prompt's label "Pick: " starts at row 7, column 2: the field column
// is 8 (x = 7 on the console).
constexpr int kRow = 7;
constexpr int kColumn = 2;
const char kLabel[] = "Pick: ";
const char kRefusal[] = "No such key";
const char kTwo[] = "|Alpha|Beta";

std::string screen_row(int row) { return test_screen::row_trimmed(row); }

class ChoiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    con_use_virtual(80, 25);
    scr_setup(0, 25, 80);
  }
  static void TearDownTestSuite() { scr_shutdown(); }

  void SetUp() override {
    kbd_set_end_fatal(false);
    con_virtual_input_ended(false);
    reset();
  }
  void TearDown() override { kbd_set_end_fatal(true); }

  void reset() {
    while (kbd_read_key() >= 0) {
    }
    msg_clear();
    scr_clear(7);
    chosen_ = -5;
  }

  int prompt(const char* keys, int mode, int flags, int current, const char* hot,
             const char* choices) {
    con_virtual_input(keys, std::strlen(keys));
    con_virtual_input_ended(true);
    return choice_prompt(kRow, kColumn, mode, flags, kLabel, current, &chosen_, hot, choices,
                         kRefusal);
  }

  int chosen_;
};

struct PromptCase {
  const char* name;
  int mode;
  int flags;
  int current;
  const char* hot;
  const char* choices;
  const char* keys;
  int rc;       // -1 also when the keys ran out while the prompt waited
  int chosen;   // -5: not written
  const char* field;
  const char* message;
};

#define ESC "\x1b"
#define UP ESC "[A"
#define DOWN ESC "[B"
#define INS ESC "[2~"
#define F1 ESC "OP"
#define F9 ESC "[20~"

TEST_F(ChoiceTest, PromptTable) {
  static const PromptCase kCases[] = {
      {"b picks Beta, a blank behind it", 1, 0, 0, "ab", kTwo, "b", 0, 2, " Pick: Beta", ""},
      {"B picks Beta too", 1, 0, 0, "ab", kTwo, "B", 0, 2, " Pick: Beta", ""},
      {"upper-case hot keys take lower-case keys", 1, 0, 0, "AB", kTwo, "a", 0, 1, " Pick: Alpha",
       ""},
      {"mode 1 fills, then waits", 1, 0, 0, "ab", kTwo, "", -1, -5, " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"three hot keys, two choices", 1, 0, 0, "abc", kTwo, "", -1, -5, "", ""},
      {"no choice at all", 1, 0, 0, "", "", "", -1, -5, "", ""},
      {"mode 1 Esc blanks", 1, 1, 0, "ab", kTwo, ESC, 27, 0, " Pick:", ""},
      {"mode 1 Up keeps the fills", 1, 4, 0, "ab", kTwo, UP, 328, 0,
       " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"mode 1 F9", 1, 2, 0, "ab", kTwo, F9, 323, 0, " Pick:", ""},
      {"mode 3 current 2, Esc keeps it", 3, 1, 2, "ab", kTwo, ESC, 27, 2, " Pick: Beta", ""},
      {"mode 3 current 0, Esc blanks", 3, 1, 0, "ab", kTwo, ESC, 27, 0, " Pick:", ""},
      {"mode 3 current 0 shows fills", 3, 1, 0, "ab", kTwo, "", -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"mode 3 current 5 is flagged", 3, 1, 5, "ab", kTwo, "", -1, -5, " Pick: *****",
       "Invalid data"},
      {"mode 3 current 5, then a choice", 3, 1, 5, "ab", kTwo, "a", 0, 1, " Pick: Alpha", ""},
      {"F1 refused", 1, 1, 0, "ab", kTwo, F1, -1, -5, " Pick: \xB1\xB1\xB1\xB1\xB1", "No such key"},
      {"Down refused without bit 3", 1, 4, 0, "ab", kTwo, DOWN, -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", "No such key"},
      {"x refused, then a", 1, 0, 0, "ab", kTwo, "xa", 0, 1, " Pick: Alpha", ""},
      {"Insert ignored silently", 1, 0, 0, "ab", kTwo, INS, -1, -5, " Pick: \xB1\xB1\xB1\xB1\xB1",
       ""},
      {"Insert ignored, then a", 1, 0, 0, "ab", kTwo, INS "a", 0, 1, " Pick: Alpha", ""},
      {"mode 2 draws the label only", 2, 0, 0, "ab", kTwo, "", -1, -5, " Pick:", ""},
      {"mode 2 then b", 2, 0, 0, "ab", kTwo, "b", 0, 2, " Pick: Beta", ""},
      {"mode 4 and mode 9 ask like mode 2", 9, 1, 1, "ab", kTwo, ESC, 27, 1, " Pick:", ""},
      {"mode 5 current 1", 5, 0, 1, "ab", kTwo, "", 0, -5, " Pick: Alpha", ""},
      {"mode 5 current 0 blanks", 5, 0, 0, "ab", kTwo, "", 0, -5, " Pick:", ""},
      {"mode 5 current 9 flagged", 5, 0, 9, "ab", kTwo, "", 0, -5, " Pick: *****", "Invalid data"},
      {"mode 0 measures", 0, 0, 0, "abc", "|x|longest|yy", "", 7, -5, "", ""},
      {"empty last choice", 1, 0, 0, "ab", "|Alpha|", "b", 0, 2, " Pick:", ""},
  };
  for (const PromptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    EXPECT_EQ(prompt(c.keys, c.mode, c.flags, c.current, c.hot, c.choices), c.rc);
    EXPECT_EQ(chosen_, c.chosen);
    EXPECT_EQ(screen_row(kRow), c.field);
    EXPECT_EQ(screen_row(25), c.message);
  }
}

TEST_F(ChoiceTest, WaitsWithTheCursorAtTheFieldColumn) {
  prompt("", 1, 0, 0, "ab", kTwo);
  EXPECT_EQ(con_virtual_cursor().x, 7);
  EXPECT_EQ(con_virtual_cursor().y, kRow - 1);
}

TEST_F(ChoiceTest, TypedCodeOfAnExtraKeyByteActsAsThatKey) {
  // Code 161 is Up's byte in the allowed-key text.
  con_virtual_push_event(key_char_event(161, 0));
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, 1, 4, kLabel, 0, &chosen_, "ab", kTwo, kRefusal), 328);
  EXPECT_EQ(chosen_, 0);
  EXPECT_EQ(screen_row(kRow), " Pick: \xB1\xB1\xB1\xB1\xB1");  // as after Up
  reset();
  con_virtual_push_event(key_char_event(161, 0));
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, 1, 0, kLabel, 0, &chosen_, "ab", kTwo, kRefusal), -1);
  EXPECT_EQ(screen_row(25), "No such key");
}

TEST_F(ChoiceTest, NulKeyNeverMatches) {
  // Ctrl+2 gives the NUL character, which no allowed-key text holds.
  con_virtual_input("\0a", 2);
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, 1, 0, kLabel, 0, &chosen_, "ab", kTwo, kRefusal), 0);
  EXPECT_EQ(chosen_, 1);
}

TEST_F(ChoiceTest, ModeSixCopiesTheCurrentChoice) {
  char text[16] = "junk";
  EXPECT_EQ(choice_prompt(kRow, kColumn, 6, 0, kLabel, 1, text, "ab", kTwo, kRefusal), 0);
  EXPECT_STREQ(text, "Alpha");
  EXPECT_EQ(choice_prompt(kRow, kColumn, 6, 0, kLabel, 2, text, "ab", kTwo, kRefusal), 0);
  EXPECT_STREQ(text, "Beta");
  EXPECT_EQ(choice_prompt(kRow, kColumn, 6, 0, kLabel, 3, text, "ab", kTwo, kRefusal), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(screen_row(kRow), "");  // nothing drawn
}

TEST_F(ChoiceTest, AllowedKeysMustFitSeventyNineCharacters) {
  // 79 distinct hot keys (no lower-case letters, which would be upper-cased
  // onto others): ! to ` and the codes 160 to 174.
  std::string hot, choices;
  for (int c = 33; c <= 96; ++c) hot += static_cast<char>(c);
  for (int c = 160; c <= 174; ++c) hot += static_cast<char>(c);
  ASSERT_EQ(hot.size(), 79u);
  for (size_t i = 0; i < hot.size(); ++i) choices += "|c" + std::to_string(i + 1);
  EXPECT_EQ(prompt("`", 2, 0, 0, hot.c_str(), choices.c_str()), 0);
  EXPECT_EQ(chosen_, 64);
  // With one extra key on top the text would need 80 characters: refused.
  reset();
  EXPECT_EQ(prompt("`", 2, 1, 0, hot.c_str(), choices.c_str()), -1);
  EXPECT_EQ(chosen_, -5);
  EXPECT_EQ(screen_row(kRow), "");
  // Displaying and measuring build no allowed-key text.
  EXPECT_EQ(prompt("", 0, 0xFFF, 0, hot.c_str(), choices.c_str()), 3);
  EXPECT_EQ(prompt("", 5, 0xFFF, 1, hot.c_str(), choices.c_str()), 0);
  EXPECT_EQ(screen_row(kRow), " Pick: c1");
}

TEST_F(ChoiceTest, StoredTexts) {
  con_virtual_input("y", 1);
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, 1, 0, TXT("Go? "), 0, &chosen_, TXT("ny"),
                          TXT("/No/Yes"), TXT("Press N or Y")),
            0);
  EXPECT_EQ(chosen_, 2);
  EXPECT_EQ(screen_row(kRow), " Go? Yes");
}

struct ItemCase {
  const char* choices;
  int n;
  int length;
  int offset;  // of the choice's first character; -1: start not set
};

std::string debug_seen;
void debug_capture(const char* text) { debug_seen += text; }

TEST(ChoiceItem, Table) {
  static const ItemCase kCases[] = {
      {"|Alpha|Beta", 1, 5, 1}, {"|Alpha|Beta", 2, 4, 7}, {"|Alpha|Beta", 3, -1, -1},
      {"|Alpha|Beta", 0, -1, -1}, {"|Alpha|Beta", -2, -1, -1}, {"", 1, -1, -1},
      {"|", 1, 0, 1},           {"|a|", 2, 0, 3},         {"|a|", 3, -1, -1},
      {"#x|y#z", 1, 3, 1},      {"#x|y#z", 2, 1, 5},      {"||", 1, 0, 1},
  };
  for (const ItemCase& c : kCases) {
    SCOPED_TRACE(std::string(c.choices) + " n=" + std::to_string(c.n));
    const char* start = nullptr;
    EXPECT_EQ(choice_item(c.choices, c.n, &start), c.length);
    if (c.offset < 0) {
      EXPECT_EQ(start, nullptr);
    } else {
      EXPECT_EQ(start, c.choices + c.offset);
    }
    EXPECT_EQ(choice_item(c.choices, c.n, nullptr), c.length);
  }
}

TEST(ChoiceItem, SendsTheTraceLine) {
  debug_seen.clear();
  os_set_debug_sink(debug_capture);
  const char* start = nullptr;
  choice_item(kTwo, 2, &start);
  os_set_debug_sink(nullptr);
  const std::string tail = "  n=2  e='|Alpha|Beta'\n";
  ASSERT_GT(debug_seen.size(), tail.size() + 2);
  EXPECT_EQ(debug_seen.substr(0, 2), "p=");
  EXPECT_EQ(debug_seen.substr(debug_seen.size() - tail.size()), tail);
  uint32_t p = 0;
  const char* end = nullptr;
  ASSERT_EQ(parse_hex32(debug_seen.c_str() + 2, &end, &p), 0);
  EXPECT_EQ(end, debug_seen.c_str() + debug_seen.size() - tail.size());
  EXPECT_EQ(p, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&start)));
}

}  // namespace
