/*
 * Drives the choice prompt on a virtual 80 by 25 console and checks what it returns, which choice
 * it stores and what it leaves on the screen. Keys are queued before the call and the input is
 * then marked as ended, so a prompt that is still waiting returns -1 instead of blocking the test.
 * The prompt tests share one screen, which is cleared before each test and between table rows. The
 * choice_item tests at the end work on plain strings and on the captured debugger output.
 */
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
#include "test/screen.h"

namespace {

// The prompt's label "Pick: " starts at row 7, column 2: the field column
// is 8 (x = 7 on the console).
constexpr int kRow = 7;
constexpr int kColumn = 2;
const char kLabel[] = "Pick: ";
const char kRefusal[] = "No such key";
// The first character is the separator. The widest choice, Alpha, has five characters, so an
// unanswered field shows five fill characters.
const char kTwo[] = "|Alpha|Beta";

// Blanks at the end are dropped but those in front stay: the label starts in column 2, so rows
// begin with one blank, and a blanked field leaves just " Pick:".
std::string screen_row(int row) { return test_screen::row_trimmed(row); }

class ChoiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    con_use_virtual(80, 25);
    scr_setup(0, 25, 80);
  }
  static void TearDownTestSuite() { scr_shutdown(); }

  void SetUp() override {
    // Without this the end of the input would count as fatal, and the prompt could not give up
    // with -1. TearDown turns it on again.
    kbd_set_end_fatal(false);
    // Takes back the end of input that an earlier test has set.
    con_virtual_input_ended(false);
    reset();
  }
  void TearDown() override { kbd_set_end_fatal(true); }

  // Drops keys that the last prompt left unread, then clears the message and the screen. The value
  // -5 is no choice number and no current value used here, so finding it afterwards proves that
  // the prompt did not write to chosen_.
  void reset() {
    while (kbd_read_key() >= 0) {
    }
    msg_clear();
    scr_clear(7);
    chosen_ = -5;
  }

  // Queues the keys, marks the end of input and runs the prompt with the fixed label and refusal.
  // strlen measures the keys, so a NUL key cannot be sent this way.
  int prompt(const char* keys, ChoiceMode mode, int flags, int current, const char* hot,
             const char* choices) {
    con_virtual_input(keys, std::strlen(keys));
    con_virtual_input_ended(true);
    return choice_prompt(kRow, kColumn, mode, flags, kLabel, current, &chosen_, hot, choices,
                         kRefusal);
  }

  int chosen_;
};

using M = ChoiceMode;

struct PromptCase {
  const char* name;
  ChoiceMode mode;
  int flags;
  int current;
  const char* hot;
  const char* choices;
  const char* keys;
  int rc;       // -1 also when the keys ran out while the prompt waited
  int chosen;   // -5: not written
  // The whole trimmed row including the label; empty when the prompt returns before drawing.
  const char* field;
  const char* message;
};

// Terminal key sequences, joined to other literals by the compiler. The Esc rows send this byte
// alone.
#define ESC "\x1b"
#define UP ESC "[A"
#define DOWN ESC "[B"
#define INS ESC "[2~"
#define F1 ESC "OP"
#define F9 ESC "[20~"

// Each row is one full prompt. A refused key is followed by more waiting, so unless a valid key
// comes next the result is -1 and chosen_ stays at -5. Leaving an ask_filled field by an extra key
// blanks it, except for Up, which keeps the fill characters. In the other asking modes the field
// is blanked only when current is 0. A new key clears the old message, which is why "ask_current
// 5, then a choice" ends without one.
TEST_F(ChoiceTest, PromptTable) {
  static const PromptCase kCases[] = {
      {"b picks Beta, a blank behind it", M::ask_filled, kExitNone, 0, "ab", kTwo, "b", 0, 2,
       " Pick: Beta", ""},
      {"B picks Beta too", M::ask_filled, kExitNone, 0, "ab", kTwo, "B", 0, 2, " Pick: Beta", ""},
      {"upper-case hot keys take lower-case keys", M::ask_filled, kExitNone, 0, "AB", kTwo, "a", 0,
       1, " Pick: Alpha", ""},
      {"ask_filled fills, then waits", M::ask_filled, kExitNone, 0, "ab", kTwo, "", -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"three hot keys, two choices", M::ask_filled, kExitNone, 0, "abc", kTwo, "", -1, -5, "", ""},
      {"no choice at all", M::ask_filled, kExitNone, 0, "", "", "", -1, -5, "", ""},
      {"ask_filled: Esc blanks", M::ask_filled, kExitEsc, 0, "ab", kTwo, ESC, kKeyEsc, 0,
       " Pick:", ""},
      {"ask_filled: Up keeps the fills", M::ask_filled, kExitUp, 0, "ab", kTwo, UP, kKeyUp, 0,
       " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"ask_filled: F9", M::ask_filled, kExitF9, 0, "ab", kTwo, F9, kKeyF9, 0, " Pick:", ""},
      {"ask_current 2, Esc keeps it", M::ask_current, kExitEsc, 2, "ab", kTwo, ESC, kKeyEsc, 2,
       " Pick: Beta", ""},
      {"ask_current 0, Esc blanks", M::ask_current, kExitEsc, 0, "ab", kTwo, ESC, kKeyEsc, 0,
       " Pick:", ""},
      {"ask_current 0 shows fills", M::ask_current, kExitEsc, 0, "ab", kTwo, "", -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"ask_current 5 is flagged", M::ask_current, kExitEsc, 5, "ab", kTwo, "", -1, -5,
       " Pick: *****", "Invalid data"},
      {"ask_current 5, then a choice", M::ask_current, kExitEsc, 5, "ab", kTwo, "a", 0, 1,
       " Pick: Alpha", ""},
      {"F1 refused", M::ask_filled, kExitEsc, 0, "ab", kTwo, F1, -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", "No such key"},
      {"Down refused without bit 3", M::ask_filled, kExitUp, 0, "ab", kTwo, DOWN, -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", "No such key"},
      {"x refused, then a", M::ask_filled, kExitNone, 0, "ab", kTwo, "xa", 0, 1, " Pick: Alpha",
       ""},
      {"Insert ignored silently", M::ask_filled, kExitNone, 0, "ab", kTwo, INS, -1, -5,
       " Pick: \xB1\xB1\xB1\xB1\xB1", ""},
      {"Insert ignored, then a", M::ask_filled, kExitNone, 0, "ab", kTwo, INS "a", 0, 1,
       " Pick: Alpha", ""},
      {"ask_label draws the label only", M::ask_label, kExitNone, 0, "ab", kTwo, "", -1, -5,
       " Pick:", ""},
      {"ask_label then b", M::ask_label, kExitNone, 0, "ab", kTwo, "b", 0, 2, " Pick: Beta", ""},
      {"mode 4 asks like ask_label", static_cast<M>(4), kExitEsc, 1, "ab", kTwo, ESC, kKeyEsc, 1,
       " Pick:", ""},
      {"mode 9 asks like ask_label", static_cast<M>(9), kExitEsc, 1, "ab", kTwo, ESC, kKeyEsc, 1,
       " Pick:", ""},
      {"show current 1", M::show, kExitNone, 1, "ab", kTwo, "", 0, -5, " Pick: Alpha", ""},
      {"show current 0 blanks", M::show, kExitNone, 0, "ab", kTwo, "", 0, -5, " Pick:", ""},
      {"show current 9 flagged", M::show, kExitNone, 9, "ab", kTwo, "", 0, -5, " Pick: *****",
       "Invalid data"},
      {"measure", M::measure, kExitNone, 0, "abc", "|x|longest|yy", "", 7, -5, "", ""},
      {"empty last choice", M::ask_filled, kExitNone, 0, "ab", "|Alpha|", "b", 0, 2, " Pick:", ""},
  };
  for (const PromptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Also needed between rows, as otherwise a message or choice from the row before could satisfy
    // the checks.
    reset();
    EXPECT_EQ(prompt(c.keys, c.mode, c.flags, c.current, c.hot, c.choices), c.rc);
    EXPECT_EQ(chosen_, c.chosen);
    EXPECT_EQ(screen_row(kRow), c.field);
    EXPECT_EQ(screen_row(25), c.message);
  }
}

TEST_F(ChoiceTest, WaitsWithTheCursorAtTheFieldColumn) {
  prompt("", ChoiceMode::ask_filled, kExitNone, 0, "ab", kTwo);
  // The console counts from 0 and the prompt from 1: column 2 plus six label characters is column
  // 8, so x is 7, and row 7 is y 6.
  EXPECT_EQ(con_virtual_cursor().x, 7);
  EXPECT_EQ(con_virtual_cursor().y, kRow - 1);
}

// An extra key is held as its KeyCode minus 167, so a typed character with that code cannot be
// told from the key. Here 161 matches Up's byte, and 161 + 167 = 328 is returned as kKeyUp.
// Without the Up flag the byte is not in the allowed text, and the same character is refused.
TEST_F(ChoiceTest, TypedCodeOfAnExtraKeyByteActsAsThatKey) {
  // Code 161 is Up's byte in the allowed-key text.
  con_virtual_push_event(key_char_event(161, 0));
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, ChoiceMode::ask_filled, kExitUp, kLabel, 0, &chosen_, "ab",
                          kTwo, kRefusal),
            kKeyUp);
  EXPECT_EQ(chosen_, 0);
  EXPECT_EQ(screen_row(kRow), " Pick: \xB1\xB1\xB1\xB1\xB1");  // as after Up
  reset();
  con_virtual_push_event(key_char_event(161, 0));
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, ChoiceMode::ask_filled, kExitNone, kLabel, 0, &chosen_,
                          "ab", kTwo, kRefusal),
            -1);
  EXPECT_EQ(screen_row(25), "No such key");
}

// The explicit length 2 is needed because the first byte is NUL. The stored choice is the telling
// check: if NUL matched the end of the allowed text "AB", it would count as position 3, beyond the
// two choices, and the prompt would also return 0 but store 0 instead of 1.
TEST_F(ChoiceTest, NulKeyNeverMatches) {
  // Ctrl+2 gives the NUL character, which no allowed-key text holds.
  con_virtual_input("\0a", 2);
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, ChoiceMode::ask_filled, kExitNone, kLabel, 0, &chosen_,
                          "ab", kTwo, kRefusal),
            0);
  EXPECT_EQ(chosen_, 1);
}

// A current that names no choice gives the empty text and 0, whereas a wrong number of hot keys
// gives -1 and leaves the buffer alone. "|Alpha|" has two choices, the second one empty, so it
// fits the two hot keys.
TEST_F(ChoiceTest, TextCopiesTheCurrentChoice) {
  struct Case {
    const char* hot;
    const char* choices;
    int current;
    int rc;
    const char* text;  // "junk": left untouched
  };
  const Case cases[] = {
      {"ab", kTwo, 1, 0, "Alpha"},   {"ab", kTwo, 2, 0, "Beta"},      {"ab", kTwo, 3, 0, ""},
      {"ab", kTwo, 0, 0, ""},        {"ab", "|Alpha|", 2, 0, ""},     {"abc", kTwo, 1, -1, "junk"},
      {"", "", 1, -1, "junk"},       {"abc", "|x|longest|yy", 2, 0, "longest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.choices << " current " << c.current);
    char text[16] = "junk";
    EXPECT_EQ(choice_text(c.hot, c.choices, c.current, text), c.rc);
    EXPECT_STREQ(text, c.text);
  }
  EXPECT_EQ(choice_text("ab", kTwo, 1, nullptr), 0);
  EXPECT_EQ(screen_row(kRow), "");  // nothing drawn
}

TEST_F(ChoiceTest, AllowedKeysMustFitSeventyNineCharacters) {
  // 79 distinct hot keys (no lower-case letters, which would be upper-cased
  // onto others): ! to ` and the codes 160 to 174.
  std::string hot, choices;
  for (int c = 33; c <= 96; ++c) hot += static_cast<char>(c);
  for (int c = 160; c <= 174; ++c) hot += static_cast<char>(c);
  ASSERT_EQ(hot.size(), 79u);
  // One choice per hot key, "|c1|c2" up to c79; the widest has three characters, which is the
  // width measured below.
  for (size_t i = 0; i < hot.size(); ++i) choices += "|c" + std::to_string(i + 1);
  // The key has code 96 and the codes start at 33, so it is hot key 96 - 33 + 1 = 64.
  EXPECT_EQ(prompt("`", ChoiceMode::ask_label, kExitNone, 0, hot.c_str(), choices.c_str()), 0);
  EXPECT_EQ(chosen_, 64);
  // With one extra key on top the text would need 80 characters: refused.
  reset();
  EXPECT_EQ(prompt("`", ChoiceMode::ask_label, kExitEsc, 0, hot.c_str(), choices.c_str()), -1);
  EXPECT_EQ(chosen_, -5);
  EXPECT_EQ(screen_row(kRow), "");
  // Displaying and measuring build no allowed-key text.
  EXPECT_EQ(prompt("", ChoiceMode::measure, 0xFFF, 0, hot.c_str(), choices.c_str()), 3);
  EXPECT_EQ(prompt("", ChoiceMode::show, 0xFFF, 1, hot.c_str(), choices.c_str()), 0);
  EXPECT_EQ(screen_row(kRow), " Pick: c1");
}

// Passes all four texts through TXT, as callers with stored texts do. The separator is "/" this
// time, and y is the second hot key, so Yes is chosen.
TEST_F(ChoiceTest, StoredTexts) {
  con_virtual_input("y", 1);
  con_virtual_input_ended(true);
  EXPECT_EQ(choice_prompt(kRow, kColumn, ChoiceMode::ask_filled, kExitNone, TXT("Go? "), 0,
                          &chosen_, TXT("ny"), TXT("/No/Yes"), TXT("Press N or Y")),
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

// The debug sink is a plain function without a context argument, so the captured text has to be
// global.
std::string debug_seen;
void debug_capture(const char* text) { debug_seen += text; }

// The separator is whatever character comes first: in "#x|y#z" the bar is ordinary text, so choice
// 1 is "x|y" with length 3 and choice 2 starts at offset 5. An empty choice has length 0 and still
// sets start, while a missing one gives -1 and leaves start null.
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
    // Leaving out start must not change the length.
    EXPECT_EQ(choice_item(c.choices, c.n, nullptr), c.length);
  }
}

TEST(ChoiceItem, SendsTheTraceLine) {
  debug_seen.clear();
  os_set_debug_sink(debug_capture);
  const char* start = nullptr;
  choice_item(kTwo, 2, &start);
  // Removed right after the call, so that later trace lines are not collected.
  os_set_debug_sink(nullptr);
  const std::string tail = "  n=2  e='|Alpha|Beta'\n";
  // Makes sure that at least one digit stands between "p=" and the tail before the text is cut up.
  ASSERT_GT(debug_seen.size(), tail.size() + 2);
  EXPECT_EQ(debug_seen.substr(0, 2), "p=");
  EXPECT_EQ(debug_seen.substr(debug_seen.size() - tail.size()), tail);
  // The whole address (addresses print with "%~x"), in hexadecimal digits.
  const std::string digits = debug_seen.substr(2, debug_seen.size() - tail.size() - 2);
  ASSERT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
  // The traced address is that of the caller's start variable, not of the choice's text.
  EXPECT_EQ(std::stoull(digits, nullptr, 16),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&start)));
}

}  // namespace
