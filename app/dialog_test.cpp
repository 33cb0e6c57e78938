#include "app/dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/main_sequence.h"
#include "app/run_state.h"
#include "console/screen.h"
#include "platform/console.h"
#include "runtime/text.h"
#include "widgets/choice.h"
#include "widgets/field.h"
#include "test/chars.h"
#include "test/screen.h"

namespace {

std::vector<int> sleeps;
std::thread::id main_thread;

// Records the main thread's waits; the blink thread keeps its real pace.
// The 1 ms back-off of the screen lock is not one of the dialog's waits: how
// often it comes depends on how long the blink thread holds the lock (many
// times in a slow build), so it is left out.
void record_sleep(int ms) {
  if (std::this_thread::get_id() == main_thread) {
    if (ms != 1) sleeps.push_back(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 2 ? 2 : ms));
  }
}

std::string screen_row(int row) { return test_screen::row(row); }

// An 80-column row with texts placed at 1-based columns.
struct Row {
  std::string cells = std::string(80, ' ');
  Row& at(int column, const std::string& text) {
    cells.replace(column - 1, text.size(), text);
    return *this;
  }
};

class NameDialog : public testing::Test {
 protected:
  void SetUp() override {
    sleeps.clear();
    main_thread = std::this_thread::get_id();
    os_set_sleep_hook(record_sleep);
    con_use_virtual();
    scr_setup(0, 25, 80);
    scr_clear(kScreenColor);
    group_pass = false;
    dialog_draw_pending = true;
    new_entry_mode = false;
    keep_list_names = false;
    remembered_answer = 0;
    text_strict = true;
    current_entry = 0x12;
  }
  void TearDown() override {
    scr_shutdown();
    os_set_sleep_hook(nullptr);
    remembered_answer = 0;
  }
  // Types the keys (more may follow), runs the dialog and returns its result:
  // the name chosen, or kDeclined; shortened_ tells whether the dialog cut it.
  std::string ask(const std::string& keys, const char* list, const char* db,
                  int max_chars = kNameMaxBytes) {
    con_virtual_input(keys.data(), keys.size());
    char result[kDialogResultSize];
    mem_fill(result, sizeof result, '#');
    result[sizeof result - 1] = 0;
    const int outcome = name_dialog(list, db, result, max_chars);
    shortened_ = outcome == dialog_name_shortened;
    if (outcome == dialog_declined) {
      EXPECT_STREQ(result, "");
      return kDeclined;
    }
    return result;
  }
  static constexpr const char* kDeclined = "(declined)";
  bool shortened_ = false;
};

TEST(DialogTexts, EveryStoredTextHasItsLength) {
  struct Case {
    DialogText role;
    int length;
  };
  const Case cases[] = {
      {kDlgDbLabel, 13},          {kDlgListLabel, 13},          {kDlgChoiceLabel, 8},
      {kDlgLegendLeft13, 27},     {kDlgLegendLeft14, 29},       {kDlgLegendRight13, 21},
      {kDlgLegendRight19, 15},    {kDlgLegendNewEntry, 28},     {kDlgLegendKeepNames, 41},
      {kDlgLegendLeft15, 27},     {kDlgLegendLeft16, 32},       {kDlgLegendLeft17, 34},
      {kDlgLegendLeft19Group, 35}, {kDlgLegendLeft19First, 33}, {kDlgLegendRight14, 26},
      {kDlgLegendRight15, 21},    {kDlgLegendRight16, 26},      {kDlgLegendRight17, 28},
      {kDlgKeysReduced, 17},      {kDlgKeysFull, 17},           {kDlgNameFormat, 8},
      {kDlgPromptLabel, 8},       {kDlgPromptRefusal, 18},      {kDlgPiece1, 36},
      {kDlgPiece2, 17},           {kDlgPiece2New, 18},          {kDlgPiece3, 22},
      {kDlgPiece4, 42},           {kDlgPiece5, 41},             {kDlgPiece6, 48},
      {kDlgPiece7, 30},           {kDlgPiece8, 62},             {kDlgPiece9, 30},
      {kDlgPiece9New, 31},        {kDlgPiece10, 35},            {kDlgPiece11, 37},
      {kDlgEditRefusal6, 48},     {kDlgEditRefusal7, 57},       {kDlgEditRefusal8, 48},
      {kDlgEditRefusal9, 57},     {kDlgNameMask, 9},            {kDlgJoinText, 2},
      {kDlgKeepStatusGroup, 32},  {kDlgKeepStatusFirst, 36},
  };
  // The texts that explain the question beyond the frame: each fits its
  // row from the column it is drawn at (a format with its longest values).
  struct Placed {
    DialogText role;
    int column;
    const char* value;  // what a format's directive becomes at its longest
  };
  const std::string longest_name(70, 'n');
  const Placed placed[] = {
      {kDlgLegendRight18, 46, nullptr},     {kDlgLegendLeft15Edited, 5, nullptr},
      {kDlgPromptHint, 43, nullptr},        {kDlgEditHint, 5, nullptr},
      {kDlgAutoNote, 2, "5"},               {kDlgKeepNote, 2, nullptr},
      {kDlgTakenBackNote, 2, nullptr},      {kDlgNothingToTakeBack, 1, nullptr},
      {kDlgHelpTitle, 2, nullptr},          {kDlgHelp1, 2, nullptr},
      {kDlgHelp2, 2, nullptr},              {kDlgHelp3, 2, nullptr},
      {kDlgHelp3New, 2, nullptr},           {kDlgHelp4, 2, nullptr},
      {kDlgHelp5, 2, nullptr},              {kDlgHelpName, 5, longest_name.c_str()},
      {kDlgHelpEdit1, 2, nullptr},          {kDlgHelpEdit2, 2, nullptr},
      {kDlgHelpKeep, 2, nullptr},           {kDlgHelpAuto1, 2, nullptr},
      {kDlgHelpAuto2, 2, "the new groups of the database"},
      {kDlgHelpTakeBack, 2, nullptr},       {kDlgHelpHelp, 2, nullptr},
  };
  // The keys behind the choices and their descriptions; the stages.
  const DialogText others[] = {kDlgKeysExtra,     kDlgPieceExtra,  kDlgStageItems,
                               kDlgStageNewItems, kDlgStageGroups, kDlgStageNewGroups};
  ASSERT_EQ(std::size(cases) + std::size(placed) + std::size(others),
            static_cast<size_t>(kDlgTextCount));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "role " << c.role << ": " << dialog_text(c.role));
    EXPECT_EQ(text_len(dialog_text(c.role)), c.length);
  }
  EXPECT_EQ(text_len(dialog_text(kDlgLegendLeft15Edited)), text_len(dialog_text(kDlgLegendLeft15)));
  for (const Placed& p : placed) {
    SCOPED_TRACE(testing::Message() << "role " << p.role << ": " << dialog_text(p.role));
    std::string text = dialog_text(p.role);
    const size_t at = text.find('%');
    if (p.value != nullptr) {
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 2, p.value);
    }
    EXPECT_LE(p.column + static_cast<int>(text.size()) - 1, 80);
  }
  EXPECT_STREQ(dialog_text(kDlgKeysExtra), "U?\b\x94");
}

TEST(DialogTexts, EachHotKeyTextGivesOneDistinctKeyPerChoice) {
  for (DialogText role : {kDlgKeysReduced, kDlgKeysFull}) {
    std::string keys = dialog_text(role);
    std::set<char> distinct;
    for (char c : keys) {
      distinct.insert(static_cast<char>(is_lower(c) ? c - 32 : c));
    }
    EXPECT_EQ(distinct.size(), 17u) << keys;
  }
}

TEST_F(NameDialog, AlphaAndBetaGiveTheFiveNames) {
  struct Case {
    const char* key;
    const char* result;
  };
  const Case cases[] = {
      {"1", "Alpha"}, {"2", "{Alpha}"}, {"3", "Beta"}, {"4", "Beta Alpha"}, {"5", "Beta {Alpha}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ask(c.key, "Beta", "Alpha"), c.result);
  }
  // One wait of 250 ms before each prompt, nothing else.
  EXPECT_EQ(sleeps, std::vector<int>(5, 250));
  EXPECT_FALSE(text_strict);
}

TEST_F(NameDialog, DrawsTheFullFrameAndBothNames) {
  ask("4", "Beta", "Alpha");
  std::string separator(80, static_cast<char>(196));
  const std::vector<std::string> expected = {
      Row().at(2, "Name in base:").cells,                                          // 5
      Row().at(5, "Alpha").cells,                                                  // 6
      Row().cells,                                                                 // 7
      Row().at(2, "Name in list:").cells,                                          // 8
      Row().at(5, "Beta").cells,                                                   // 9
      Row().cells,                                                                 // 10
      Row().at(2, "Decision").at(35, "Choice: list name, a blank, base name").cells,  // 11
      Row().cells,                                                                 // 12
      Row().at(5, "1 base name   2 {base name}").at(46, "O original names back").cells,
      Row().at(5, "4 list + base 5 list + {base}").at(46, "J base and list, then edit").cells,
      Row().at(5, "3 the list name, unchanged.").at(46, "M list and base, edit").cells,
      Row().at(5, "D edit the base name, before 1-5").at(46, "B list + {base}, then edit").cells,
      Row().at(5, "L edit the list name before 1 to 5").at(46, "After an edit, choose 1 to 5").cells,
      Row().at(46, "U take back  ? help").cells,                                   // 18
      Row().at(5, "K keep list names for all entries").at(46, "QWERT: 1-5 auto").cells,
      Row().cells,                                                                 // 20
      separator,                                                                   // 21
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i + 5);
    EXPECT_EQ(screen_row(static_cast<int>(i) + 5), expected[i]);
  }
  EXPECT_STREQ(dialog_keys, "12345DJLMBOKQWERT");
  EXPECT_EQ(text_len(dialog_choices), 400);
}

TEST_F(NameDialog, ChoiceListHoldsSeventeenChoicesThatFitBesideThePrompt) {
  for (bool entry_mode : {false, true}) {
    SCOPED_TRACE(entry_mode);
    new_entry_mode = entry_mode;
    dialog_draw_pending = true;
    ask("1", "", "Alpha");
    EXPECT_EQ(text_len(dialog_choices), entry_mode ? 402 : 400);
    int count = 0;
    int widest = 0;
    for (int n = 1; choice_item(dialog_choices, n, nullptr) >= 0; ++n) {
      ++count;
      widest = std::max(widest, choice_item(dialog_choices, n, nullptr));
    }
    EXPECT_EQ(count, 17);
    // The prompt's field starts at column 43.
    EXPECT_LE(43 + widest - 1, 80);
    EXPECT_EQ(choice_prompt(11, 35, ChoiceMode::measure, kExitNone, "", 0, nullptr, dialog_keys,
                            dialog_choices, ""),
              widest);
  }
}

TEST_F(NameDialog, NewEntryModeJoinsWithoutBlankAndDeclines) {
  new_entry_mode = true;
  keep_list_names = true;
  struct Case {
    const char* keys;
    std::string result;
  };
  const Case cases[] = {
      {"1", "Alpha"}, {"2", "{Alpha}"}, {"3", kDeclined}, {"4", "Alpha"}, {"5", "{Alpha}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(ask(c.keys, "", "Alpha"), c.result);
  }
  EXPECT_EQ(screen_row(15), Row().at(5, "3 decline: do not add entry.").cells);
  EXPECT_EQ(screen_row(16), Row().cells);
  EXPECT_EQ(screen_row(11).substr(42, 31), "list name, a blank, {base name}");
}

// A decline is the choice, never a name: "~" (or any text) as a database
// name, or typed as a name, is added when the user takes it.
TEST_F(NameDialog, NoNameTextDeclinesANewEntry) {
  new_entry_mode = true;
  keep_list_names = true;
  struct Case {
    const char* keys;
    const char* db;
    std::string result;
  };
  const Case cases[] = {
      {"1", "~", "~"},
      {"2", "~", "{~}"},
      {"D\x1b[H\x1b[1;5F~\r1", "Alpha", "~"},  // typed over the database name
      {"L~\r4", "Alpha", "~ Alpha"},
      {"L~\r3", "Alpha", kDeclined},  // 3 declines whatever the names hold
      {"3", "~", kDeclined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(ask(c.keys, "", c.db), c.result);
  }
}

TEST_F(NameDialog, ChoiceTwelveWithAnEmptyListNameKeepsNamesAndAsksAgain) {
  new_entry_mode = true;
  EXPECT_EQ(ask("k1", "", "Alpha"), "Alpha");
  EXPECT_TRUE(keep_list_names);
  EXPECT_EQ(screen_row(3).substr(0, 40), ">>> Items: list names are kept from now.");
  EXPECT_EQ(sleeps, std::vector<int>({250, 250}));
}

TEST_F(NameDialog, ChoiceTwelveWithAListNameEndsAsChoiceThree) {
  group_pass = true;
  EXPECT_EQ(ask("K", "Beta", "Alpha"), "Beta");
  EXPECT_TRUE(keep_list_names);
  EXPECT_EQ(screen_row(3).substr(0, 36), ">>> Groups: list names kept from now");
  // The frame is redrawn in its keep-names variant.
  EXPECT_EQ(screen_row(14), Row().at(5, "List names kept: 4 and 5 work as 1 and 2.").cells);
  EXPECT_EQ(screen_row(15), Row().cells);
}

TEST_F(NameDialog, EditingTheDatabaseNameWithEnterAndWithEsc) {
  struct Case {
    std::string keys;
    const char* result;
    const char* row6;
  };
  const Case cases[] = {
      {"dX\r1", "AlphaX", "AlphaX"},        // Enter takes the edit
      {"DXY\x1b" "1", "Alpha", "Alpha"},    // Esc restores
      {"lZ\r3", "BetaZ", "Alpha"},          // the list name likewise
      {"LZ\x1b" "4", "Beta Alpha", "Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    dialog_draw_pending = true;
    EXPECT_EQ(ask(c.keys, "Beta", "Alpha"), c.result);
    EXPECT_EQ(screen_row(6).substr(4, 8), (std::string(c.row6) + "        ").substr(0, 8));
  }
}

// Each of the five join-and-edit choices edits its own field, at its row,
// after its join; Esc puts back the value from before the join.
TEST_F(NameDialog, EachEditChoiceEditsItsFieldAndEscUndoesItsJoin) {
  struct Case {
    std::string keys;
    const char* result;
    const char* row6;  // the database name field
    const char* row9;  // the list name field
  };
  const Case cases[] = {
      {"d!\r1", "Alpha!", "Alpha!", "Beta"},
      {"j!\r1", "Alpha Beta!", "Alpha Beta!", "Beta"},
      {"l!\r3", "Beta!", "Alpha", "Beta!"},
      {"m!\r3", "Beta Alpha!", "Alpha", "Beta Alpha!"},
      {"b!\r3", "Beta {Alpha}!", "Alpha", "Beta {Alpha}!"},
      {"j!\x1b" "1", "Alpha", "Alpha", "Beta"},
      {"m!\x1b" "3", "Beta", "Alpha", "Beta"},
      {"b!\x1b" "3", "Beta", "Alpha", "Beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(ask(c.keys, "Beta", "Alpha"), c.result);
    EXPECT_EQ(screen_row(6), Row().at(5, c.row6).cells);
    EXPECT_EQ(screen_row(9), Row().at(5, c.row9).cells);
  }
}

TEST_F(NameDialog, JoinsAreCutToSeventyCharacters) {
  const std::string db60(60, 'd');
  const std::string db70(70, 'e');
  const std::string list20 = "abcdefghijklmnopqrst";
  struct Case {
    std::string keys;
    std::string db;
    std::string result;
  };
  const Case cases[] = {
      {"j\r1", db60, db60 + " " + list20.substr(0, 9)},
      {"j\r1", db70, db70},
      {"m\r3", db60, list20 + " " + db60.substr(0, 49)},
      // The braces stay whole: the name inside them is shortened.
      {"b\r3", db60, list20 + " {" + db60.substr(0, 47) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + " " + std::to_string(c.db.size()));
    std::string result = ask(c.keys, list20.c_str(), c.db.c_str());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.size(), 70u);
  }
}

// Results held to 70 characters, as the update pass asks: a join is cut
// between characters, a name in braces is shortened inside them, and the
// dialog says when a cut changed the result. Without that limit (new
// entries) a result only has to fit its 199 bytes.
TEST_F(NameDialog, ResultsAreFittedWithTheirBracesWhole) {
  const std::string l60(60, 'l');
  const std::string l68(68, 'l');
  const std::string l70(70, 'l');
  const std::string d70(70, 'd');
  struct Case {
    const char* name;
    const char* key;
    std::string list;
    std::string db;
    int max_chars;
    std::string result;
    bool shortened;
  };
  const Case cases[] = {
      {"2 on a 70-character name", "2", "Beta", d70, 70, "{" + d70.substr(0, 68) + "}", true},
      {"4 on two 70-character names", "4", l70, d70, 70, l70, true},
      {"4 leaves no blank at the end", "4", l60 + "123456789", d70, 70, l60 + "123456789", true},
      {"5 shortens inside the braces", "5", l60, d70, 70, l60 + " {ddddddd}", true},
      {"5 without room for a character in braces", "5", l68, d70, 70, l68, true},
      {"5 that fits", "5", "Beta", "Alpha", 70, "Beta {Alpha}", false},
      {"1 is never cut", "1", l70, d70, 70, d70, false},
      {"2 without the limit: 72 characters", "2", "Beta", d70, kNameMaxBytes, "{" + d70 + "}",
       false},
      {"4 without the limit", "4", l70, d70, kNameMaxBytes, l70 + " " + d70, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.key, c.list.c_str(), c.db.c_str(), c.max_chars), c.result);
    EXPECT_EQ(shortened_, c.shortened);
  }
}

// Names in UTF-8 arrive cut to 70 characters, and every cut of a join lands
// between characters, within 199 bytes: two-byte characters reach 70
// characters, three- and four-byte ones stop at the bytes.
TEST_F(NameDialog, Utf8NamesAreCutBetweenCharacters) {
  test_chars::Locale locale;
  using test_chars::times;
  const char* ae = "\xC3\xA4";
  const char* oe = "\xC3\xB6";
  const char* zhong = "\xE4\xB8\xAD";
  const char* wen = "\xE6\x96\x87";
  const char* smile = "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    const char* key;
    std::string list;
    std::string db;
    std::string result;
  };
  const Case cases[] = {
      {"two-byte names arrive cut to 70", "1", "x", times(ae, 80), times(ae, 70)},
      {"two-byte join", "4", times(ae, 40), times(oe, 40), times(ae, 40) + " " + times(oe, 29)},
      {"two-byte braces", "2", "x", times(oe, 70), "{" + times(oe, 68) + "}"},
      {"three-byte join stops at 199 bytes", "4", times(zhong, 40), times(wen, 40),
       times(zhong, 40) + " " + times(wen, 26)},
      {"three-byte braces", "5", times(zhong, 40), times(wen, 40),
       times(zhong, 40) + " {" + times(wen, 25) + "}"},
      {"four-byte join", "4", times(smile, 30), times(smile, 40),
       times(smile, 30) + " " + times(smile, 19)},
      {"Latin-1 join by bytes", "4", std::string(40, '\xE4'), std::string(40, '\xF6'),
       std::string(40, '\xE4') + " " + std::string(29, '\xF6')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result = ask(c.key, c.list.c_str(), c.db.c_str(), kDialogNameMax);
    EXPECT_EQ(result, c.result);
    EXPECT_LE(result.size(), static_cast<size_t>(kNameMaxBytes));
    if (c.key[0] != '1') {
      EXPECT_TRUE(shortened_);
    }
  }
}

// A UTF-8 name is shown in its characters' cells at row 6, and the blanks
// the display format puts behind it end at the same column as for an ASCII
// name: nothing after it shifts.
TEST_F(NameDialog, Utf8NamesAreShownInTheirCells) {
  test_chars::Locale locale;
  const std::string wide(70, 'x');
  for (const char* name : {"H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL", "\xE4\xB8\xAD\xE6\x96\x87"}) {
    SCOPED_TRACE(name);
    ask("1", "Hammer", wide.c_str());  // a long name first: nothing of it may stay
    ask("1", "Hammer", name);
    int cells = utf8_cells(name, -1, true);
    EXPECT_EQ(screen_row(6), std::string(4, ' ') + name + std::string(80 - 4 - cells, ' '));
  }
}

// A name wider than its row is cut at the row's right edge, a wide
// character that does not fit whole is left out, and a later shorter name
// leaves nothing of it on the row: not on the console, nor in the screen's
// own copy that a redraw (Ctrl+L) draws from. The same on a screen that
// shows the name byte by byte.
TEST_F(NameDialog, ANameWiderThanItsRowLeavesNoCellBehind) {
  using test_chars::times;
  const char* smile = "\xF0\x9F\x98\x80";  // two cells
  const std::string after_short = std::string(4, ' ') + "Alpha" + std::string(71, ' ');
  struct Case {
    const char* name;
    bool utf8_screen;
    std::string db;
    std::string row;  // row 6 with the long name
  };
  const Case cases[] = {
      {"49 emoji: 38 fit", true, times(smile, 49), std::string(4, ' ') + times(smile, 38)},
      {"the wide character at the edge is left out", true, "x" + times(smile, 49),
       std::string(4, ' ') + "x" + times(smile, 37) + " "},
      {"byte by byte: 76 bytes fit", false, times(smile, 49),
       std::string(4, ' ') + times(smile, 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_chars::Locale locale(c.utf8_screen);
    scr_clear(kScreenColor);
    dialog_draw_pending = true;
    ask("1", "Hammer", c.db.c_str());
    EXPECT_EQ(screen_row(6), c.row);
    ask("1", "Hammer", "Alpha");
    EXPECT_EQ(screen_row(6), after_short);
    scr_redraw();
    EXPECT_EQ(screen_row(6), after_short);
  }
}

// Editing a UTF-8 name in the dialog: D, then an u umlaut, Enter and 1 give
// the edited name with the umlaut.
TEST_F(NameDialog, EditingAUtf8Name) {
  test_chars::Locale locale;
  EXPECT_EQ(ask("d\xC3\xBC\r1", "Hammer", "Gr\xC3\xB6\xC3\x9F" "e"),
            "Gr\xC3\xB6\xC3\x9F" "e\xC3\xBC");
  EXPECT_EQ(screen_row(25), Row().cells);  // no "Invalid data"
  // A Latin-1 name is edited too, in code page 437 bytes.
  EXPECT_EQ(ask("d\x7f\r1", "Hammer", "M\xFCller"), "M\xFClle");
}

TEST_F(NameDialog, ChoiceElevenRestoresBothNamesAfterEdits) {
  EXPECT_EQ(ask("dX\rlY\ro4", "Beta", "Alpha"), "Beta Alpha");
  EXPECT_EQ(screen_row(6).substr(4, 6), "Alpha ");
  EXPECT_EQ(screen_row(9).substr(4, 5), "Beta ");
  EXPECT_EQ(sleeps, std::vector<int>({250, 250, 250, 500, 250}));
}

TEST_F(NameDialog, ChoiceFourteenAnswersEveryCallUntilStagePause) {
  EXPECT_EQ(ask("w", "Beta", "Alpha"), "{Alpha}");
  EXPECT_EQ(remembered_answer, 2);
  // No key waits: the input has ended, so a prompt would end the process.
  EXPECT_EQ(ask("", "Gamma", "Delta"), "{Delta}");
  EXPECT_EQ(screen_row(6).substr(4, 6), "Delta ");
  EXPECT_EQ(screen_row(9).substr(4, 6), "Gamma ");
  EXPECT_EQ(sleeps, std::vector<int>({250}));
  stage_pause();
  EXPECT_EQ(remembered_answer, 0);
  EXPECT_EQ(ask("3", "Gamma", "Delta"), "Gamma");
}

TEST_F(NameDialog, EveryRememberedChoiceBuildsFromTheNamesOfTheCall) {
  const char* keys[] = {"q", "w", "e", "r", "t"};
  const char* results[] = {"Delta", "{Delta}", "Gamma", "Gamma Delta", "Gamma {Delta}"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(keys[i]);
    remembered_answer = 0;
    ask(keys[i], "Beta", "Alpha");
    EXPECT_EQ(remembered_answer, i + 1);
    EXPECT_EQ(ask("", "Gamma", "Delta"), results[i]);
  }
}

// ---- the keys beyond the choices, and the words of the question --------------------

// Keys typed one step at a time: each time the dialog waits for a key (the
// scripted input is polled, with a 1 ms sleep), the screen as it stands is
// kept and the next step's keys are typed. The input never ends meanwhile.
struct KeySteps {
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> screens;  // rows 1 to 25 at each wait
  size_t next = 0;
};
KeySteps* steps = nullptr;

void step_sleep(int ms) {
  if (std::this_thread::get_id() != main_thread) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 2 ? 2 : ms));
    return;
  }
  if (ms != 1 || steps == nullptr || steps->next >= steps->keys.size()) return;
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(test_screen::row_trimmed(row));
  steps->screens.push_back(rows);
  const std::string& keys = steps->keys[steps->next++];
  con_virtual_input(keys.data(), keys.size());
}

class DialogKeys : public NameDialog {
 protected:
  void SetUp() override {
    NameDialog::SetUp();
    os_set_sleep_hook(step_sleep);
    con_virtual_input_ended(false);
  }
  void TearDown() override {
    steps = nullptr;
    NameDialog::TearDown();
  }
  // Runs the dialog on the names, typing each step's keys at a wait; the
  // screens at the waits are in steps_.screens.
  std::string run_steps(const std::vector<std::string>& keys, const char* list, const char* db) {
    steps_ = KeySteps{keys, {}, 0};
    steps = &steps_;
    char result[kDialogResultSize];
    const int outcome = name_dialog(list, db, result, kDialogNameMax);
    EXPECT_EQ(steps_.next, keys.size()) << "a step was not reached";
    return outcome == dialog_declined ? kDeclined : result;
  }
  // Row (1-based) of the screen at wait k (from 0).
  std::string at_wait(size_t k, int row) const {
    return k < steps_.screens.size() ? steps_.screens[k][static_cast<size_t>(row - 1)] : "";
  }
  KeySteps steps_;
};

// ? and F1 show each choice with the name it would write for this entry,
// and the keys that cover more than this question; any key goes back to the
// question as it was, and is no answer.
TEST_F(DialogKeys, HelpShowsTheNamesOfTheEntryAndAnyKeyRestoresTheQuestion) {
  for (const char* help_key : {"?", "\x1bOP"}) {  // ?, F1
    SCOPED_TRACE(help_key);
    dialog_draw_pending = true;
    EXPECT_EQ(run_steps({help_key, "x", "2"}, "Beta", "Alpha"), "{Alpha}");
    ASSERT_EQ(steps_.screens.size(), 3u);
    const std::vector<std::string> help = {
        " Help: what each key does here; any key goes back to the question",
        " 1  the base name, as it is:",
        "    \"Alpha\"",
        " 2  the base name in braces:",
        "    \"{Alpha}\"",
        " 3  the list name, as it stands:",
        "    \"Beta\"",
        " 4  the list name, a blank, the base name:",
        "    \"Beta Alpha\"",
        " 5  the list name, a blank, the base name in braces:",
        "    \"Beta {Alpha}\"",
        "",
        " D  edit the base name   J  base name + list name, edited   then 1 to 5",
        " L  edit the list name   M  list name + base name   B  list + {base}, edited",
        " O  both names back as first shown   K  keep every list name of this pass",
        " Q W E R T  choice 1 to 5 for this and every further question, unasked, of",
        "            the items of the list; U at a later question takes it back",
        " U or Backspace  take back the decision before this question",
        " ? or F1  this help.  Editing a name: Enter takes it, Esc puts it back",
        "",
    };
    for (int row = 5; row <= 24; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(at_wait(1, row), help[static_cast<size_t>(row - 5)]);
    }
    // The question as it was before the help.
    EXPECT_EQ(steps_.screens[2], steps_.screens[0]);
  }
}

// In new-entry mode 3 declines: the help says so instead of a name; the
// stage is the database's new entries of the pass.
TEST_F(DialogKeys, HelpOfANewEntry) {
  new_entry_mode = true;
  keep_list_names = true;
  group_pass = true;
  EXPECT_EQ(run_steps({"?", " ", "4"}, "", "Alpha"), "Alpha");
  EXPECT_EQ(at_wait(1, 10), " 3  decline: the entry is not added to the list");
  EXPECT_EQ(at_wait(1, 11), "");
  EXPECT_EQ(at_wait(1, 13), "    \"Alpha\"");
  EXPECT_EQ(at_wait(1, 21),
            "            the new groups of the database; U at a later question takes it back");
}

// The prompt shows that it wants one key (no field to fill), and where the
// help is; the editor shows its keys under the name while it edits.
TEST_F(DialogKeys, ThePromptAsksForOneKeyAndTheEditorShowsItsKeys) {
  EXPECT_EQ(run_steps({"D", "X\r", "1"}, "Beta", "Alpha"), "AlphaX");
  EXPECT_EQ(at_wait(0, 11), " Decision                         Choice: one key; ? or F1: help");
  EXPECT_EQ(at_wait(0, 7), "");
  EXPECT_EQ(at_wait(1, 7), "    Enter takes the name, Esc puts it back, Insert: insert or overwrite");
  EXPECT_EQ(at_wait(2, 7), "");
  EXPECT_EQ(at_wait(2, 11), " Decision                         Choice: one key; ? or F1: help");
}

// After an edit of the list name choice 3 takes the edited name, and the
// legend says so; O (both names back) makes it the list's name again.
TEST_F(DialogKeys, ChoiceThreeSaysWhenTheListNameWasEdited) {
  EXPECT_EQ(run_steps({"L", "X\r", "o", "l", "Y\r", "3"}, "Beta", "Alpha"), "BetaY");
  EXPECT_EQ(at_wait(0, 15).substr(0, 31), "    3 the list name, unchanged.");
  EXPECT_EQ(at_wait(2, 15).substr(0, 31), "    3 the list name, as edited.");
  EXPECT_EQ(at_wait(3, 15).substr(0, 31), "    3 the list name, unchanged.");
  EXPECT_EQ(at_wait(5, 15).substr(0, 31), "    3 the list name, as edited.");
}

// U (and Backspace) at the first question of the run has nothing to take
// back: a message says so, and the question goes on.
TEST_F(DialogKeys, TakeBackWithNothingBeforeIsRefused) {
  for (const char* key : {"U", "\x7f"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(run_steps({key, "3"}, "Beta", "Alpha"), "Beta");
    EXPECT_EQ(at_wait(1, 25), "Nothing to take back: this is the first question");
    EXPECT_FALSE(run_taking_back);
  }
}

// An automatic answer and kept list names say on row 24 what they cover,
// and that U takes them back.
TEST_F(NameDialog, AutomaticAnswersAndKeptNamesSayWhatTheyCover) {
  EXPECT_EQ(ask("r", "Beta", "Alpha"), "Beta Alpha");
  EXPECT_EQ(screen_row(24),
            Row().at(2, "Automatic: choice 4 for every further question of this stage (U takes "
                        "it back)")
                .cells);
  remembered_answer = 0;
  dialog_draw_pending = true;
  EXPECT_EQ(ask("k", "Beta", "Alpha"), "Beta");
  EXPECT_EQ(screen_row(24),
            Row().at(2, "List names kept for the rest of this pass (U takes it back)").cells);
}

}  // namespace
