#include "widgets/field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/console.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "test/chars.h"
#include "test/screen.h"

namespace {

// The field sits behind the label "Num: " at row 5, column 3: the field
// column is 8 (x = 7 on the console).
constexpr int kRow = 5;
constexpr int kColumn = 3;
constexpr int kFieldX = 7;
const char kLabel[] = "Num: ";
const char kRefusal[] = "Refused";

// One screen row, trailing blanks dropped.
std::string screen_row(int row) { return test_screen::row_trimmed(row); }

class FieldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    con_use_virtual(80, 25);
    scr_setup(0, 25, 80);
  }
  static void TearDownTestSuite() { scr_shutdown(); }

  void SetUp() override {
    // The end of the scripted keys ends a wait with -1 instead of the run.
    kbd_set_end_fatal(false);
    con_virtual_input_ended(false);
    reset();
  }
  void TearDown() override { kbd_set_end_fatal(true); }

  // A clean screen, an empty message line, insert mode on.
  void reset() {
    while (kbd_read_key() >= 0) {
    }
    msg_clear();
    scr_clear(7);
    field_insert_mode = 1;
    std::strcpy(result_, "old");
  }

  // Scripts the keys (the end of them ends the wait), then edits.
  int edit(const char* keys, FieldMode mode, int flags, const char* initial, const char* mask) {
    con_virtual_input(keys, std::strlen(keys));
    con_virtual_input_ended(true);
    return field_edit(kRow, kColumn, mode, flags, kLabel, initial, result_, mask, kRefusal);
  }

  char result_[300];
};

using F = FieldMode;

struct EditCase {
  const char* name;
  const char* mask;
  FieldMode mode;
  int flags;
  const char* initial;
  const char* keys;
  int insert_mode;
  int rc;              // -1: the keys ran out while the editor waited
  const char* result;  // "old": the result buffer was not written
  const char* field;   // row 5
  const char* message; // row 25
  int cursor_x;        // -1: not checked
};

// Keys as a pipe sends them.
#define ESC "\x1b"
#define HOME ESC "[H"
#define END ESC "[F"
#define LEFT ESC "[D"
#define RIGHT ESC "[C"
#define UP ESC "[A"
#define DEL ESC "[3~"
#define INS ESC "[2~"
#define PGUP ESC "[5~"
#define CTRL_END ESC "[1;5F"
#define F1 ESC "OP"
#define BKSP "\x7f"

TEST_F(FieldTest, EditTable) {
  static const EditCase kCases[] = {
      {"NNN 12 shows a fill, cursor on it", "NNN", F::edit, kExitEsc, "12", "", 1, -1, "old",
       "  Num: 12\xB1", "", 9},
      {"NNN 12, then 3 and Enter", "NNN", F::edit, kExitEsc, "12", "3\r", 1, 0, "123", "  Num: 123",
       "", -1},
      {"NNn 12: Enter at once, blank redraw", "NNn", F::edit, kExitEsc, "12", "\r", 1, 0, "12",
       "  Num: 12", "", -1},
      {"1x flagged, edit starts empty", "NNN", F::edit, kExitEsc, "1x", "", 1, -1, "old",
       "  Num: ***", "Invalid data", 7},
      {"1x, then typing", "NNN", F::edit, kExitEsc, "1x", "5", 1, -1, "old", "  Num: 5\xB1\xB1", "",
       8},
      {"NNN 12: Enter refused", "NNN", F::edit, kExitEsc, "12", "\r", 1, -1, "old", "  Num: 12\xB1",
       "Refused", 9},
      {"Esc leaves the result", "NNN", F::edit, kExitEsc, "12", "\r" ESC, 1, kKeyEsc, "old",
       "  Num: 12\xB1", "", -1},
      {"Esc not enabled only beeps", "NNN", F::edit, kExitNone, "12", ESC, 1, -1, "old",
       "  Num: 12\xB1", "", 9},
      {"nnn: empty Enter accepted", "nnn", F::edit_empty, kExitNone, "", "\r", 1, 0, "",
       "  Num:", "", -1},
      {"NNN: empty Enter refused, Up in edit_empty keeps fills", "NNN", F::edit_empty, kExitUp, "",
       "\r" UP, 1, kKeyUp, "", "  Num: \xB1\xB1\xB1", "", -1},
      {"Up in edit blanks an empty field", "NNN", F::edit, kExitUp, "", UP, 1, kKeyUp, "",
       "  Num:", "", -1},
      {"NN insert: 3 refused", "NN", F::edit, kExitEsc, "12", "3", 1, -1, "old", "  Num: 12",
       "Refused", 9},
      {"NN overwrite at 0: 32", "NN", F::edit, kExitEsc, "12", HOME "3\r", 0, 0, "32", "  Num: 32",
       "", -1},
      {"insert in front", "NNNn", F::edit, kExitEsc, "12", HOME "9\r", 1, 0, "912", "  Num: 912",
       "", -1},
      {"overwrite appends at the end", "NNNn", F::edit, kExitEsc, "12", "9\r", 0, 0, "129",
       "  Num: 129", "", -1},
      {"Page Up before a change", "NNn", F::edit, kExitPageUp, "12", HOME PGUP, 1, kKeyPageUp, "12",
       "  Num: 12", "", -1},
      {"Page Up after a change only beeps", "NNn", F::edit, kExitPageUp, "12", BKSP PGUP, 1, -1,
       "old", "  Num: 1\xB1\xB1", "", 8},
      {"Up after a change is accepted", "NNn", F::edit, kExitUp, "12", BKSP "3" UP, 1, kKeyUp, "13",
       "  Num: 13", "", -1},
      {"~NN ends with kFieldAutoExit", "~NN", F::edit_empty, kExitNone, "", "4", 1, kFieldAutoExit,
       "4", "  Num: 4\xB1", "", -1},
      {"~NN: cursor moves do not end", "~NN", F::edit, kExitNone, "1", HOME, 1, -1, "old",
       "  Num: 1\xB1", "", 7},
      {"UAA stores AB", "UAA", F::edit_empty, kExitNone, "", "ab\r", 1, 0, "AB", "  Num: AB", "",
       -1},
      {"edit_recall starts empty", "NN", F::edit_recall, kExitNone, "42", "", 1, -1, "old",
       "  Num: \xB1\xB1", "", 7},
      {"edit_recall Tab recalls and enters", "NN", F::edit_recall, kExitNone, "42", "\t", 1, 0,
       "42", "  Num: 42", "", -1},
      {"edit_recall incomplete recall: Enter refused once", "NNN", F::edit_recall, kExitNone, "42",
       "\t", 1, -1, "old", "  Num: 42\xB1", "Refused", 9},
      {"edit_recall Tab refused after typing", "NN", F::edit_recall, kExitNone, "42", "1\t", 1, -1,
       "old", "  Num: 1\xB1", "Refused", 8},
      {"edit_recall invalid recall refused", "NN", F::edit_recall, kExitNone, "4x", "\t", 1, -1,
       "old", "  Num: **", "Refused", 7},
      {"Tab refused in edit", "NN", F::edit, kExitNone, "", "\t", 1, -1, "old", "  Num: \xB1\xB1",
       "Refused", 7},
      {"no-op edits at the start", "NNN", F::edit, kExitNone, "12", HOME LEFT BKSP, 1, -1, "old",
       "  Num: 12\xB1", "", 7},
      {"no-op edits at the end", "NNN", F::edit, kExitNone, "12", END RIGHT DEL, 1, -1, "old",
       "  Num: 12\xB1", "", 9},
      {"Delete, Backspace, Ctrl+End", "nnnn", F::edit, kExitNone, "1234",
       HOME RIGHT DEL BKSP RIGHT CTRL_END "\r", 1, 0, "3", "  Num: 3", "", -1},
      {"a letter refused in a digit", "NNN", F::edit_empty, kExitNone, "", "a", 1, -1, "old",
       "  Num: \xB1\xB1\xB1", "Refused", 7},
      {"F1 refused", "NNN", F::edit_empty, kExitNone, "", F1, 1, -1, "old", "  Num: \xB1\xB1\xB1",
       "Refused", 7},
      {"hidden characters", "$NNN", F::edit_empty, kExitNone, "", "12", 1, -1, "old",
       "  Num: **\xB1", "", 9},
      {"literal between digits", "NN'/'NN", F::edit, kExitNone, "1231", "\r", 1, 0, "1231",
       "  Num: 12/31", "", -1},
      {"edit_undrawn draws no field", "NNN", F::edit_undrawn, kExitNone, "12", "", 1, -1, "old",
       "  Num:", "", 9},
      {"show: shows blanks", "NNN", F::show, kExitNone, "12", "", 1, 0, "old", "  Num: 12", "", -1},
      {"show: empty value", "NNN", F::show, kExitNone, "", "", 1, 0, "old", "  Num:", "", -1},
      {"show: invalid value", "NNN", F::show, kExitNone, "1x", "", 1, 0, "old", "  Num: ***",
       "Invalid data", -1},
  };
  for (const EditCase& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    field_insert_mode = c.insert_mode;
    EXPECT_EQ(edit(c.keys, c.mode, c.flags, c.initial, c.mask), c.rc);
    EXPECT_STREQ(result_, c.result);
    EXPECT_EQ(screen_row(kRow), c.field);
    EXPECT_EQ(screen_row(25), c.message);
    if (c.cursor_x >= 0) {
      EXPECT_EQ(con_virtual_cursor().x, c.cursor_x);
      EXPECT_EQ(con_virtual_cursor().y, kRow - 1);
    }
  }
}

// Names in UTF-8 are edited by characters: the cursor keys, Backspace,
// Delete and overwrite take whole characters of one to four bytes, a typed
// character goes in with all its bytes, and the field shows a cell per
// character (two for a wide one). A value that is not UTF-8 (Latin-1) is
// edited byte by byte in code page 437, as it is shown.
#define A_UML "\xc3\xa4"   // ä
#define O_UML "\xc3\xb6"   // ö
#define U_UML "\xc3\xbc"   // ü
#define SZ "\xc3\x9f"      // ß
#define ZHONG "\xe4\xb8\xad"  // 中, two cells
#define WEN "\xe6\x96\x87"    // 文, two cells
#define EURO "\xe2\x82\xac"

TEST_F(FieldTest, EditsUtf8NamesByCharacter) {
  struct Case {
    const char* name;
    bool locale;
    const char* initial;
    const char* keys;
    int insert_mode;
    int rc;
    const char* result;
    const char* field;
    const char* message;
    int cursor_x;
  };
  static const Case kCases[] = {
      {"shown in its cells, cursor behind it", true, "Gr" O_UML SZ "e", "", 1, -1, "old",
       "  Num: Gr" O_UML SZ "e\xB1\xB1\xB1", "", 12},
      {"insert a two-byte character", true, "Gr" O_UML SZ "e", HOME U_UML "\r", 1, 0,
       U_UML "Gr" O_UML SZ "e", "  Num: " U_UML "Gr" O_UML SZ "e", "", -1},
      {"overwrite a two-byte character by ASCII", true, "Gr" O_UML SZ "e",
       HOME RIGHT RIGHT "o\r", 0, 0, "Gro" SZ "e", "  Num: Gro" SZ "e", "", -1},
      {"overwrite ASCII by a two-byte character", true, "Gr" O_UML SZ "e", HOME U_UML "\r", 0, 0,
       U_UML "r" O_UML SZ "e", "  Num: " U_UML "r" O_UML SZ "e", "", -1},
      {"Backspace over a two-byte character", true, "Gr" O_UML, END BKSP "\r", 1, 0, "Gr",
       "  Num: Gr", "", -1},
      {"Delete a three-byte character", true, "a" ZHONG "b", HOME RIGHT DEL "\r", 1, 0, "ab",
       "  Num: ab", "", -1},
      {"an emptied wide display leaves no stale cell", true, ZHONG WEN, HOME CTRL_END, 1, -1,
       "old", "  Num: \xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1", "", 7},
      {"cursor over a wide character", true, A_UML ZHONG "b", HOME RIGHT RIGHT, 1, -1, "old",
       "  Num: " A_UML ZHONG "b\xB1\xB1\xB1\xB1\xB1", "", 10},
      {"wide characters take two cells", true, ZHONG WEN, "", 1, -1, "old",
       "  Num: " ZHONG WEN "\xB1\xB1\xB1\xB1\xB1\xB1", "", 11},
      {"a four-byte character", true, "x", "\xf0\x9f\x98\x80\r", 1, 0, "x\xf0\x9f\x98\x80",
       "  Num: x\xf0\x9f\x98\x80", "", -1},
      {"a code page byte key becomes its character", true, "ab", "\xb1\r", 1, 0,
       "ab\xe2\x96\x92", "  Num: ab\xe2\x96\x92", "", -1},
      {"a combining mark cannot be typed", true, "ab", "\xcc\x81", 1, -1, "old",
       "  Num: ab\xB1\xB1\xB1\xB1\xB1\xB1", "Refused", 9},
      {"Latin-1 name shown and kept byte by byte", true, "M\xfcller", "\r", 1, 0, "M\xfcller",
       "  Num: M\xfcller", "", -1},
      {"Latin-1 name takes the code page byte of a typed character", true, "M\xfcller",
       END U_UML "\r", 1, 0, "M\xfcller\x81", "  Num: M\xfcller\x81", "", -1},
      {"Latin-1 name refuses what the code page lacks", true, "M\xfcller", EURO, 1, -1, "old",
       "  Num: M\xfcller\xB1\xB1", "Refused", 13},
      {"Latin-1 name, Backspace takes a byte", true, "M\xfc", END BKSP "\r", 1, 0, "M",
       "  Num: M", "", -1},
      // A screen of code page 437 shows a UTF-8 name byte by byte (a cell a
      // byte), but the name is still edited and typed into by character.
      {"no UTF-8 screen: Backspace over a two-byte character", false, "Gr" O_UML,
       END BKSP "\r", 1, 0, "Gr", "  Num: Gr", "", -1},
      {"no UTF-8 screen: Delete a three-byte character", false, "a" ZHONG "b",
       HOME RIGHT DEL "\r", 1, 0, "ab", "  Num: ab", "", -1},
      {"no UTF-8 screen: a typed euro goes in as UTF-8", false, "x" A_UML, END EURO "\r", 1, 0,
       "x" A_UML EURO, "  Num: x" A_UML EURO, "", -1},
      {"no UTF-8 screen: the cursor counts a cell a byte", false, A_UML ZHONG "b",
       HOME RIGHT RIGHT, 1, -1, "old", "  Num: " A_UML ZHONG "b\xB1\xB1\xB1\xB1\xB1", "", 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_chars::Locale locale(c.locale);
    reset();
    field_insert_mode = c.insert_mode;
    EXPECT_EQ(edit(c.keys, FieldMode::edit, kExitEsc, c.initial, "Xxxxxxxx"), c.rc);
    EXPECT_STREQ(result_, c.result);
    EXPECT_EQ(screen_row(kRow), c.field);
    EXPECT_EQ(screen_row(25), c.message);
    if (c.cursor_x >= 0) {
      EXPECT_EQ(con_virtual_cursor().x, c.cursor_x);
    }
  }
}

// An accepted empty value blanks all that a wider display drew.
TEST_F(FieldTest, AcceptedEmptyValueBlanksAWideDisplay) {
  test_chars::Locale locale;
  ASSERT_EQ(edit(HOME CTRL_END "\r", FieldMode::edit, kExitNone, ZHONG ZHONG ZHONG, "xxxx"), 0);
  EXPECT_STREQ(result_, "");
  EXPECT_EQ(screen_row(kRow), "  Num:");
}

// The value's bytes are bounded: an initial value is cut between
// characters, and a character that would pass the bound is refused.
TEST_F(FieldTest, ValueBytesAreBoundedBetweenCharacters) {
  test_chars::Locale locale;
  con_virtual_input(A_UML "a\r", 4);
  con_virtual_input_ended(true);
  EXPECT_EQ(field_edit(kRow, kColumn, FieldMode::edit, kExitNone, kLabel, A_UML A_UML A_UML,
                       result_, "Xxxxx", kRefusal, 5),
            0);
  EXPECT_STREQ(result_, A_UML A_UML "a");  // the third ä did not fit, nor did the typed one
}

TEST_F(FieldTest, FinalRedrawReplacesFillsByBlanks) {
  ASSERT_EQ(edit("\r", FieldMode::edit, kExitNone, "12", "NNn"), 0);
  EXPECT_EQ(con_virtual_char(kFieldX + 2, kRow - 1), ' ');
  EXPECT_EQ(con_virtual_attr(kFieldX, kRow - 1) & 0xFF, form_style.field_color);
}

TEST_F(FieldTest, FillCellsUseTheFillColour) {
  form_style.fill_color = 0x1E;
  edit("", FieldMode::edit, kExitNone, "1", "NNN");
  form_style.fill_color = 7;
  EXPECT_EQ(con_virtual_attr(kFieldX, kRow - 1) & 0xFF, form_style.field_color);
  EXPECT_EQ(con_virtual_attr(kFieldX + 1, kRow - 1) & 0xFF, 0x1E);
  EXPECT_EQ(con_virtual_attr(kFieldX + 2, kRow - 1) & 0xFF, 0x1E);
}

TEST_F(FieldTest, InsertModeCarriesOverToTheNextCall) {
  ASSERT_EQ(edit(INS "\r", FieldMode::edit, kExitNone, "12", "NNn"), 0);
  EXPECT_EQ(field_insert_mode, 0);
  // The next call overwrites: 9 at the start replaces the 1.
  std::strcpy(result_, "old");
  ASSERT_EQ(edit(HOME "9\r", FieldMode::edit, kExitNone, "12", "NNn"), 0);
  EXPECT_STREQ(result_, "92");
  // Insert switches back for this call and the ones after it.
  ASSERT_EQ(edit(INS HOME "9\r", FieldMode::edit, kExitNone, "12", "NNn"), 0);
  EXPECT_STREQ(result_, "912");
  EXPECT_EQ(field_insert_mode, 1);
}

// While the editor waits for a key, the keyboard sleeps through the seam:
// the hook notes the cursor the editor shows and then types the next key.
struct WaitProbe {
  std::thread::id main_thread;
  std::vector<const char*> keys;  // one key per wait
  size_t next = 0;
  std::vector<ConCursorInfo> seen;
};
WaitProbe probe;

void probe_sleep(int ms) {
  if (std::this_thread::get_id() != probe.main_thread) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));  // the blink thread
    return;
  }
  uint32_t pending = 0;
  con_pending_events(std_in, &pending);
  if (pending != 0) return;  // the key typed last is not read yet
  if (probe.next >= probe.keys.size()) {
    con_virtual_input_ended(true);
    return;
  }
  probe.seen.push_back(con_virtual_cursor_info());
  const char* key = probe.keys[probe.next++];
  con_virtual_input(key, std::strlen(key));
}

TEST_F(FieldTest, CursorShowsInsertAndOverwriteWhileWaiting) {
  probe = WaitProbe{};
  probe.main_thread = std::this_thread::get_id();
  probe.keys = {INS, "\r", INS, "\r"};
  os_set_sleep_hook(probe_sleep);
  int first =
      field_edit(kRow, kColumn, FieldMode::edit, kExitNone, kLabel, "12", result_, "NNn", kRefusal);
  int second =
      field_edit(kRow, kColumn, FieldMode::edit, kExitNone, kLabel, "12", result_, "NNn", kRefusal);
  os_set_sleep_hook(nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  // Kind 1 (size 20) in insert mode, kind 3 (size 100) in overwrite mode;
  // the second call starts in the overwrite mode the first one left.
  const int kSizes[] = {20, 100, 100, 20};
  ASSERT_EQ(probe.seen.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(probe.seen[i].visible);
    EXPECT_EQ(probe.seen[i].size, kSizes[i]);
  }
  // Between keys the cursor is hidden.
  EXPECT_FALSE(con_virtual_cursor_info().visible);
}

TEST_F(FieldTest, MeasureCheckAndRefusedCalls) {
  struct Case {
    const char* mask;
    FieldMode mode;
    const char* initial;
    int rc;
  };
  static const Case kCases[] = {
      {"NN'/'NN", F::measure, "", 5},
      {"248X'abcdefghij'", F::measure, "", 258},
      {"250X'abcdefghij'", F::measure, "", -1},  // wider than the display buffer
      {"NNN", F::check, "123", 0},
      {"NNN", F::check, "12", 1},
      {"NNN", F::check, "1x", 1},
      {"NNN", F::check, "", 0},
      {"nnn", F::check, "", 0},
      {"Q", F::edit, "", -1},
      {"''", F::check, "", -1},
      {"NNN", static_cast<F>(7), "", -1},
      {"NNN", static_cast<F>(-1), "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.mask) + " mode " + std::to_string(static_cast<int>(c.mode)));
    reset();
    EXPECT_EQ(edit("", c.mode, kExitNone, c.initial, c.mask), c.rc);
    EXPECT_EQ(screen_row(kRow), "");  // nothing drawn
    EXPECT_STREQ(result_, "old");
  }
}

TEST_F(FieldTest, ValueNeverPassesTwoHundredFiftySixCharacters) {
  std::string initial(300, 'a');
  // The initial value is cut to 256 characters, which complete the mask.
  ASSERT_EQ(edit("\r", FieldMode::edit, kExitNone, initial.c_str(), "256X"), 0);
  EXPECT_EQ(std::string(result_), std::string(256, 'a'));
  reset();
  // Typing more is refused; the value stays whole.
  ASSERT_EQ(edit("b\r", FieldMode::edit, kExitNone, initial.c_str(), "256X"), 0);
  EXPECT_EQ(screen_row(25), "");  // cleared by the Enter after the refusal
  EXPECT_EQ(std::string(result_), std::string(256, 'a'));
}

TEST_F(FieldTest, StoredTextsAndNoLabel) {
  con_virtual_input_ended(true);
  ASSERT_EQ(field_edit(kRow, kColumn, FieldMode::edit_empty, kExitNone, TXT("Id: "), nullptr,
                       result_, TXT("UAN"), nullptr),
            -1);  // no keys: waits, then input ends
  EXPECT_EQ(screen_row(kRow), "  Id: \xB1\xB1");
  reset();
  con_virtual_input("b7\r", 3);
  con_virtual_input_ended(true);
  ASSERT_EQ(field_edit(kRow, kColumn, FieldMode::edit_empty, kExitNone, nullptr, "", result_, "UAN",
                       kRefusal),
            0);
  EXPECT_STREQ(result_, "B7");
  EXPECT_EQ(screen_row(kRow), "  B7");
}

TEST(FieldMessage, InvalidValueMessageHasTwelveCharacters) {
  EXPECT_EQ(text_len(field_invalid_message()), 12);
}

}  // namespace
