// The name-difference dialog. Screen layout (work area, 1-based):
//   row 5 / 6    label and value of the database name
//   row 8 / 9    label and value of the list name
//   row 11       the choice line: frame label at column 2, the choice prompt
//                at column 35
//   rows 13-19   the legend, left block at column 5, right block at column 46
//   row 21       a separator line
// Rows 22 and 23 belong to the callers, which show their decision there.
#include "app/dialog.h"

#include <array>
#include <iterator>

#include "app/decision_log.h"
#include "app/run_state.h"
#include "app/status_rows.h"
#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/utf8.h"
#include "runtime/text.h"
#include "system/process.h"
#include "widgets/choice.h"
#include "widgets/field.h"

bool dialog_draw_pending = false;
bool new_entry_mode = false;
bool keep_list_names = false;
uint16_t remembered_answer = 0;
char dialog_keys[kDialogKeysSize];
char dialog_choices[kDialogChoicesSize];

namespace {

// Every stored text of the dialog, by its role, written once: role_text
// holds each as a stored text, and plain_text gives the same wording to the
// compile-time checks of the choice table (consteval, so the program holds
// no plain copy). Both hot-key variants keep every choice reachable: the
// reduced legend only shows fewer of them. The choice list comes in eleven
// pieces; together "|first|second|...". The name mask is visible, without
// upper-casing, one required printable character and up to 69 optional
// ones: an edited name stays within 70 characters.
#define LS_DIALOG_TEXTS(X)                                                                    \
  X(kDlgDbLabel, "Name in base:")                                                             \
  X(kDlgListLabel, "Name in list:")                                                           \
  X(kDlgChoiceLabel, "Decision")                                                              \
  X(kDlgLegendLeft13, "1 base name   2 {base name}")                                          \
  X(kDlgLegendLeft14, "4 list + base 5 list + {base}")                                        \
  X(kDlgLegendRight13, "O original names back")                                               \
  X(kDlgLegendRight19, "QWERT: 1-5 auto")                                                     \
  X(kDlgLegendNewEntry, "3 decline: do not add entry.")                                       \
  X(kDlgLegendKeepNames, "List names kept: 4 and 5 work as 1 and 2.")                         \
  X(kDlgLegendLeft15, "3 the list name, unchanged.")                                          \
  X(kDlgLegendLeft16, "D edit the base name, before 1-5")                                     \
  X(kDlgLegendLeft17, "L edit the list name before 1 to 5")                                   \
  X(kDlgLegendLeft19Group, "K keep list names for group entries")                             \
  X(kDlgLegendLeft19First, "K keep list names for all entries")                               \
  X(kDlgLegendRight14, "J base and list, then edit")                                          \
  X(kDlgLegendRight15, "M list and base, edit")                                               \
  X(kDlgLegendRight16, "B list + {base}, then edit")                                          \
  X(kDlgLegendRight17, "After an edit, choose 1 to 5")                                        \
  X(kDlgKeysReduced, "12345DJLMBOKQWERT")                                                     \
  X(kDlgKeysFull, "12345DJLMBOKQWERT")                                                        \
  X(kDlgNameFormat, "%70S%s  ")                                                               \
  X(kDlgPromptLabel, "Choice: ")                                                              \
  X(kDlgPromptRefusal, "Press a listed key")                                                  \
  X(kDlgPiece1, "|base name, as is|base name, braced|")                                       \
  X(kDlgPiece2, "list name, as is|")                                                          \
  X(kDlgPiece2New, "decline the entry|")                                                      \
  X(kDlgPiece3, "list name, a blank, ba")                                                     \
  X(kDlgPiece4, "se name|list name, a blank, {base name}|ed")                                 \
  X(kDlgPiece5, "it the base name first|base name + list n")                                  \
  X(kDlgPiece6, "ame, then edit|edit the list name first|list nam")                           \
  X(kDlgPiece7, "e + base name, then edit|list ")                                             \
  X(kDlgPiece8, "name + {base name}, then edit|both names back, as first shown|")             \
  X(kDlgPiece9, "keep list names for this pass|")                                             \
  X(kDlgPiece9New, "keep list names (no name here)|")                                         \
  X(kDlgPiece10, "auto: base|auto: {base}|auto: list|")                                       \
  X(kDlgPiece11, "auto: list + base|auto: list + {base}")                                     \
  X(kDlgEditRefusal6, "A base name has 1 to 70 characters; Esc restores")                     \
  X(kDlgEditRefusal7, "Joined base and list name: 1 to 70 characters; Esc: undo.")            \
  X(kDlgEditRefusal8, "A list name has 1 to 70 characters; Esc restores")                     \
  X(kDlgEditRefusal9, "Joined list and base name: 1 to 70 characters; Esc: undo.")            \
  X(kDlgNameMask, "*L X 69x ")                                                                \
  X(kDlgJoinText, " {")                                                                       \
  X(kDlgKeepStatusGroup, "Groups: list names kept from now")                                  \
  X(kDlgKeepStatusFirst, "Items: list names are kept from now.")                                \
  X(kDlgKeysExtra, "U?\b\x94")                                                                 \
  X(kDlgPieceExtra, "|take back the decision before|help: each choice, its name"                \
                    "|take back the decision before|help: each choice, its name")                \
  X(kDlgLegendRight18, "U take back  ? help")                                                   \
  X(kDlgLegendLeft15Edited, "3 the list name, as edited.")                                      \
  X(kDlgPromptHint, "one key; ? or F1: help")                                                   \
  X(kDlgEditHint, "Enter takes the name, Esc puts it back, Insert: insert or overwrite")        \
  X(kDlgAutoNote, "Automatic: choice %u for every further question of this stage (U takes it back)") \
  X(kDlgKeepNote, "List names kept for the rest of this pass (U takes it back)")                 \
  X(kDlgTakenBackNote, "Taken back: decide this entry again (U takes back the one before)")      \
  X(kDlgNothingToTakeBack, "Nothing to take back: this is the first question")                  \
  X(kDlgHelpTitle, "Help: what each key does here; any key goes back to the question")          \
  X(kDlgHelp1, "1  the base name, as it is:")                                                   \
  X(kDlgHelp2, "2  the base name in braces:")                                                   \
  X(kDlgHelp3, "3  the list name, as it stands:")                                               \
  X(kDlgHelp3New, "3  decline: the entry is not added to the list")                             \
  X(kDlgHelp4, "4  the list name, a blank, the base name:")                                     \
  X(kDlgHelp5, "5  the list name, a blank, the base name in braces:")                           \
  X(kDlgHelpName, "\"%s\"")                                                                     \
  X(kDlgHelpEdit1, "D  edit the base name   J  base name + list name, edited   then 1 to 5")    \
  X(kDlgHelpEdit2, "L  edit the list name   M  list name + base name   B  list + {base}, edited") \
  X(kDlgHelpKeep, "O  both names back as first shown   K  keep every list name of this pass")  \
  X(kDlgHelpAuto1, "Q W E R T  choice 1 to 5 for this and every further question, unasked, of")  \
  X(kDlgHelpAuto2, "           %s; U at a later question takes it back")                       \
  X(kDlgHelpTakeBack, "U or Backspace  take back the decision before this question")           \
  X(kDlgHelpHelp, "? or F1  this help.  Editing a name: Enter takes it, Esc puts it back")      \
  X(kDlgStageItems, "the items of the list")                                                    \
  X(kDlgStageNewItems, "the new items of the database")                                         \
  X(kDlgStageGroups, "the groups of the list")                                                  \
  X(kDlgStageNewGroups, "the new groups of the database")

// The text of each role, in its stored form (masked until first use).
const char* role_text(DialogText role) {
  switch (role) {
#define LS_STORED_CASE(role, text) \
  case role: return TXT(text);
    LS_DIALOG_TEXTS(LS_STORED_CASE)
#undef LS_STORED_CASE
    case kDlgTextCount: break;
  }
  return "";
}

// The wording of each role, for the checks at compile time only.
consteval const char* plain_text(DialogText role) {
  switch (role) {
#define LS_PLAIN_CASE(role, text) \
  case role: return text;
    LS_DIALOG_TEXTS(LS_PLAIN_CASE)
#undef LS_PLAIN_CASE
    case kDlgTextCount: break;
  }
  return "";
}

#undef LS_DIALOG_TEXTS

consteval int plain_length(DialogText role) {
  const char* t = plain_text(role);
  int n = 0;
  while (t[n] != 0) ++n;
  return n;
}

// ---- the choice table ---------------------------------------------------------------
// What a choice does when it is made.
enum class ChoiceAct {
  take,      // ends the question with a name built from the fields (name_take)
  edit,      // prepares one field and edits it (kEditArms)
  restore,   // both fields back to the names of the call
  keep,      // list names kept for the rest of the pass
  remember,  // a take choice answers every later question of the stage
  take_back,  // the decision before this question is taken back
  help,       // the help over the question
};

// Where a legend line names a hot key: the key's place in the line.
struct LegendMention {
  DialogText line = kDlgTextCount;  // kDlgTextCount: no line
  int at = 0;
};
constexpr LegendMention kNoMention{kDlgTextCount, 0};

// One choice: its number, its key (a hot key: the character at the
// choice's place in both hot-key texts), what it does, the choice that
// answers from now on (remember only) and the legend lines that name its
// key.
struct ChoiceRow {
  DialogChoice choice;
  KeyCode key;
  ChoiceAct act;
  DialogChoice answer;
  LegendMention legend[3];
};

using C = DialogChoice;
using A = ChoiceAct;

// In choice order: row k - 1 is choice k. A key that a later version adds
// (take a decision back, a help screen) is a row of its own, after these:
// its key stands in the text of the extra keys (kDlgKeysExtra).
constexpr ChoiceRow kChoiceRows[] = {
    {C::db_name, '1', A::take, C::none, {{kDlgLegendLeft13, 0}, {kDlgLegendKeepNames, 33}}},
    {C::db_name_braced, '2', A::take, C::none,
     {{kDlgLegendLeft13, 14}, {kDlgLegendKeepNames, 39}}},
    {C::list_name, '3', A::take, C::none,
     {{kDlgLegendLeft15, 0}, {kDlgLegendNewEntry, 0}, {kDlgLegendLeft15Edited, 0}}},
    {C::list_and_db, '4', A::take, C::none, {{kDlgLegendLeft14, 0}, {kDlgLegendKeepNames, 17}}},
    {C::list_and_db_braced, '5', A::take, C::none,
     {{kDlgLegendLeft14, 14}, {kDlgLegendKeepNames, 23}}},
    {C::edit_db, 'D', A::edit, C::none, {{kDlgLegendLeft16, 0}, kNoMention}},
    {C::edit_db_and_list, 'J', A::edit, C::none, {{kDlgLegendRight14, 0}, kNoMention}},
    {C::edit_list, 'L', A::edit, C::none, {{kDlgLegendLeft17, 0}, kNoMention}},
    {C::edit_list_and_db, 'M', A::edit, C::none, {{kDlgLegendRight15, 0}, kNoMention}},
    {C::edit_list_and_db_braced, 'B', A::edit, C::none, {{kDlgLegendRight16, 0}, kNoMention}},
    {C::restore_names, 'O', A::restore, C::none, {{kDlgLegendRight13, 0}, kNoMention}},
    {C::keep_names, 'K', A::keep, C::none,
     {{kDlgLegendLeft19Group, 0}, {kDlgLegendLeft19First, 0}}},
    {C::auto_db_name, 'Q', A::remember, C::db_name, {{kDlgLegendRight19, 0}, kNoMention}},
    {C::auto_db_name_braced, 'W', A::remember, C::db_name_braced,
     {{kDlgLegendRight19, 1}, kNoMention}},
    {C::auto_list_name, 'E', A::remember, C::list_name, {{kDlgLegendRight19, 2}, kNoMention}},
    {C::auto_list_and_db, 'R', A::remember, C::list_and_db, {{kDlgLegendRight19, 3}, kNoMention}},
    {C::auto_list_and_db_braced, 'T', A::remember, C::list_and_db_braced,
     {{kDlgLegendRight19, 4}, kNoMention}},
    {C::take_back, 'U', A::take_back, C::none, {{kDlgLegendRight18, 0}, kNoMention}},
    {C::help, '?', A::help, C::none, {{kDlgLegendRight18, 13}, kNoMention}},
    {C::take_back_key, kKeyBackspace, A::take_back, C::none, {kNoMention, kNoMention}},
    {C::help_key, choice_hot_key(kKeyF1), A::help, C::none, {kNoMention, kNoMention}},
};

// The two name fields and their rows on the screen.
enum class NameField { db, list };
constexpr int kDbNameRow = 6;
constexpr int kListNameRow = 9;

// What a join-and-edit choice puts onto its field before the edit: nothing,
// a blank and the other name, or the joining text, the other name and "}".
enum class EditJoin { none, blank, braces };

// One join-and-edit choice: the field it edits, the join it prepares and
// the refusal message of its edit.
struct EditArm {
  DialogChoice choice;
  NameField field;
  EditJoin join;
  DialogText refusal;
};
constexpr EditArm kEditArms[] = {
    {C::edit_db, NameField::db, EditJoin::none, kDlgEditRefusal6},
    {C::edit_db_and_list, NameField::db, EditJoin::blank, kDlgEditRefusal7},
    {C::edit_list, NameField::list, EditJoin::none, kDlgEditRefusal8},
    {C::edit_list_and_db, NameField::list, EditJoin::blank, kDlgEditRefusal9},
    {C::edit_list_and_db_braced, NameField::list, EditJoin::braces, kDlgEditRefusal9},
};

constexpr int number_of(DialogChoice c) { return static_cast<int>(c); }

consteval KeyCode upper(KeyCode c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Row k - 1 is choice k, and the hot keys of both texts are the rows' keys
// in that order, then the extra keys those of the rows behind the choices:
// a row in the wrong place, or a key that differs from its stored text,
// stops the build instead of renumbering what the log replays.
consteval bool rows_match_hot_keys() {
  const char* full = plain_text(kDlgKeysFull);
  const char* reduced = plain_text(kDlgKeysReduced);
  const char* extra = plain_text(kDlgKeysExtra);
  for (int k = 0; k < kDialogRowCount; ++k) {
    const ChoiceRow& row = kChoiceRows[k];
    if (number_of(row.choice) != k + 1) return false;
    if (k < kDialogChoiceCount && (full[k] != row.key || reduced[k] != row.key)) return false;
    if (k >= kDialogChoiceCount &&
        static_cast<unsigned char>(extra[k - kDialogChoiceCount]) != row.key) {
      return false;
    }
  }
  return true;
}

// The prompt upper-cases what it takes: the keys differ also then.
consteval bool hot_keys_distinct() {
  for (const ChoiceRow& a : kChoiceRows) {
    for (const ChoiceRow& b : kChoiceRows) {
      if (&a != &b && upper(a.key) == upper(b.key)) return false;
    }
  }
  return true;
}

// Every legend line that a row names shows the row's key at the place given.
consteval bool legends_name_their_keys() {
  for (const ChoiceRow& row : kChoiceRows) {
    for (const LegendMention& m : row.legend) {
      if (m.line == kDlgTextCount) continue;
      if (m.at < 0 || m.at >= plain_length(m.line) || plain_text(m.line)[m.at] != row.key) {
        return false;
      }
    }
  }
  return true;
}

// The pieces of the choice list in their order; the second and the ninth
// have a variant for a new entry.
constexpr std::array<DialogText, 11> choice_pieces(bool new_entry) {
  return {kDlgPiece1, new_entry ? kDlgPiece2New : kDlgPiece2, kDlgPiece3, kDlgPiece4, kDlgPiece5,
          kDlgPiece6, kDlgPiece7, kDlgPiece8, new_entry ? kDlgPiece9New : kDlgPiece9, kDlgPiece10,
          kDlgPiece11};
}

// The number of choices that a piece of the choice list describes.
consteval int piece_choices(DialogText piece) {
  int n = 0;
  for (const char* t = plain_text(piece); *t != 0; ++t) n += *t == '|';
  return n;
}

// The prompt's keys and choices: the hot keys and choice list of the
// dialog, then the extra keys and their descriptions.
constexpr int kPromptKeysSize = kDialogKeysSize + 8;
constexpr int kPromptChoicesSize = kDialogChoicesSize + 160;

// The choice list of either variant: its length and its number of choices.
struct ListShape {
  int length;
  int choices;
};
consteval ListShape choice_list_shape(bool new_entry) {
  ListShape shape{0, 0};
  for (DialogText piece : choice_pieces(new_entry)) {
    for (const char* t = plain_text(piece); *t != 0; ++t) shape.choices += *t == '|';
    shape.length += plain_length(piece);
  }
  return shape;
}

// The edit rows are exactly the choices of kEditArms; a remembered answer
// is a take choice, which name_take builds.
consteval bool arms_match_rows() {
  int edits = 0;
  for (const ChoiceRow& row : kChoiceRows) {
    int arms = 0;
    for (const EditArm& arm : kEditArms) arms += arm.choice == row.choice;
    if (arms != (row.act == ChoiceAct::edit ? 1 : 0)) return false;
    edits += arms;
    if (row.act == ChoiceAct::remember) {
      if (row.answer == DialogChoice::none) return false;
      if (kChoiceRows[number_of(row.answer) - 1].act != ChoiceAct::take) return false;
    } else if (row.answer != DialogChoice::none) {
      return false;
    }
  }
  return edits == static_cast<int>(std::size(kEditArms));
}

static_assert(std::size(kChoiceRows) == kDialogRowCount, "one row per choice and key");
static_assert(plain_length(kDlgKeysExtra) == kDialogRowCount - kDialogChoiceCount,
              "one extra key per row behind the choices");
static_assert(piece_choices(kDlgPieceExtra) == kDialogRowCount - kDialogChoiceCount,
              "a description for each extra key");
static_assert(kDialogRowCount < kPromptKeysSize, "the hot keys and the extra keys fit");
static_assert(choice_list_shape(true).length + plain_length(kDlgPieceExtra) < kPromptChoicesSize,
              "the choices and the extra keys' descriptions fit");
static_assert(plain_length(kDlgKeysFull) == kDialogChoiceCount &&
                  plain_length(kDlgKeysReduced) == kDialogChoiceCount,
              "one hot key per choice");
static_assert(kDialogChoiceCount < kDialogKeysSize, "the hot keys fit dialog_keys");
static_assert(rows_match_hot_keys(), "row k - 1 is choice k, keyed as the hot-key texts say");
static_assert(hot_keys_distinct(), "each choice has a key of its own");
static_assert(legends_name_their_keys(), "the legend shows the keys of the rows");
static_assert(choice_list_shape(false).choices == kDialogChoiceCount &&
                  choice_list_shape(true).choices == kDialogChoiceCount,
              "the choice list describes every choice");
static_assert(choice_list_shape(false).length < kDialogChoicesSize &&
                  choice_list_shape(true).length < kDialogChoicesSize,
              "the choice list fits dialog_choices");
static_assert(arms_match_rows(), "every edit choice has its arm; every auto choice a name");

// The row of a choice or key; null for none and for numbers no row has.
const ChoiceRow* choice_row(DialogChoice c) {
  const int n = number_of(c);
  return n >= 1 && n <= kDialogRowCount ? &kChoiceRows[n - 1] : nullptr;
}

const EditArm& edit_arm(DialogChoice c) {
  for (const EditArm& arm : kEditArms) {
    if (arm.choice == c) return arm;
  }
  return kEditArms[0];  // not reached: every edit row has its arm (arms_match_rows)
}

}  // namespace

const char* dialog_text(DialogText role) { return text_unmask(role_text(role)); }

namespace {

// The working copies of one call. Sized for the field editor's value, so
// that an edit can never write past them; the name mask keeps an edited
// name within kDialogNameMax characters.
constexpr int kFieldSize = kFieldValueMax + 1;

struct DialogCall {
  const char* list_arg;  // the names passed to the call, for restore_names
  const char* db_arg;
  int max_chars;         // the longest result the caller takes
  char db_field[kFieldSize];
  char list_field[kFieldSize];
  char list_first[kFieldSize];  // the list name as the question began
  char saved[kFieldSize];
};

void draw_text(DialogText role, int row, int column) {
  scr_put_text(dialog_text(role), kScreenColor, row, column);
}

void choices_build() {
  dialog_choices[0] = 0;
  for (DialogText piece : choice_pieces(new_entry_mode)) {
    text_append(dialog_choices, dialog_text(piece));
  }
}

// A join of two names: the first, a separator, the tail (the other name),
// and for a name in braces a closing "}" behind it (its opening brace ends
// the separator).
struct Join {
  char text[3 * kFieldSize];
  int first_end;   // where the separator begins
  int tail_begin;  // where the tail begins
  int tail_end;    // where the closer begins
  bool braced;
};

void join_build(Join& j, const char* first, TextArg separator, TextArg opener, const char* tail,
                bool braced) {
  text_copy(j.text, first);
  j.first_end = text_len(j.text);
  text_append(j.text, separator);
  text_append(j.text, opener);
  j.tail_begin = text_len(j.text);
  text_append(j.text, tail);
  j.tail_end = text_len(j.text);
  if (braced) text_append(j.text, '}');
  j.braced = braced;
}

// Puts the join into dst, fitted to max_chars characters in kNameMaxBytes
// bytes, read by the rule of the whole join. A cut lands between
// characters; a separator left at the end goes too; a tail in braces is
// shortened inside them, and goes with its separator when not one of its
// characters fits. Returns true when the join was cut.
bool join_fit(const Join& j, char* dst, int max_chars) {
  const bool utf8 = utf8_text(j.text);
  int n = utf8_cut(j.text, max_chars, kNameMaxBytes, utf8);
  if (j.text[n] == 0) {
    text_copy(dst, j.text);
    return false;
  }
  if (!j.braced) {
    if (n <= j.tail_begin) n = j.first_end;
    text_copy_n(dst, j.text, n);
    return true;
  }
  char prefix[3 * kFieldSize];
  text_copy_n(prefix, j.text, j.tail_begin);
  int room_chars = max_chars - utf8_count(prefix, utf8) - 1;
  int room_bytes = kNameMaxBytes - j.tail_begin - 1;
  int tail = 0;
  if (room_chars > 0 && room_bytes > 0) {
    tail = utf8_cut(j.text + j.tail_begin, room_chars, room_bytes, utf8);
    if (tail > j.tail_end - j.tail_begin) tail = j.tail_end - j.tail_begin;
  }
  if (tail == 0) {
    text_copy_n(dst, j.text, j.first_end < n ? j.first_end : n);
    return true;
  }
  text_copy_n(dst, j.text, j.tail_begin + tail);
  text_append(dst, '}');
  return true;
}

// field = field, a separator, tail (and "}" when the separator opens
// braces), cut to kDialogNameMax characters.
void join_into(char* field, TextArg separator, const char* tail, bool braced) {
  Join j;
  join_build(j, field, separator, 0, tail, braced);
  join_fit(j, field, kDialogNameMax);
}

// Characters of a name as the user sees them (no more than its bytes).
int shown_length(const char* name) {
  int bytes = text_len(name);
  return bytes < 80 ? bytes : utf8_count(name, utf8_text(name));
}

// Edits one field in place; Esc puts the value from before back.
void edit_field(DialogCall& call, char* field, int row, DialogText refusal) {
  // The editor's keys stand under the name while it is edited (the rows
  // under the names are free).
  draw_text(kDlgEditHint, row + 1, 5);
  // The field editor's Esc leaves the result untouched, but the field may
  // already hold a prepared join: the save holds the value before it.
  int result = field_edit(row, 5, FieldMode::edit, kExitEsc, "", field, field,
                          dialog_text(kDlgNameMask), dialog_text(refusal), kNameMaxBytes);
  scr_blank(76, kScreenColor, row + 1, 5);
  if (result == kKeyEsc) text_copy(field, call.saved);
}

// A join-and-edit choice: the field is saved, joined as the arm says (cut to
// kDialogNameMax characters) and edited.
void edit_take(DialogCall& call, const EditArm& arm) {
  const bool list = arm.field == NameField::list;
  char* field = list ? call.list_field : call.db_field;
  const char* other = list ? call.db_field : call.list_field;
  text_copy(call.saved, field);
  if (arm.join == EditJoin::blank) join_into(field, ' ', other, false);
  if (arm.join == EditJoin::braces) join_into(field, dialog_text(kDlgJoinText), other, true);
  edit_field(call, field, list ? kListNameRow : kDbNameRow, arm.refusal);
}

// result = first, a blank when first is not empty, then "{" db "}" or db,
// fitted to max_chars characters: dialog_name_shortened when it was cut.
int build_join(char* result, const char* first, const char* db, bool braced, int max_chars) {
  Join j;
  join_build(j, first, first[0] != 0 ? ' ' : 0, braced ? '{' : 0, db, braced);
  return join_fit(j, result, max_chars) ? dialog_name_shortened : dialog_name_chosen;
}

// The outcome of a take choice (ChoiceAct::take), its name in result.
int name_take(const DialogCall& call, DialogChoice choice, char* result, int max_chars) {
  switch (choice) {
    case DialogChoice::db_name_braced:
      return build_join(result, "", call.db_field, true, max_chars);
    case DialogChoice::list_name:
      // A new entry is declined instead.
      if (new_entry_mode) {
        result[0] = 0;
        return dialog_declined;
      }
      text_copy(result, call.list_field);
      return dialog_name_chosen;
    case DialogChoice::list_and_db:
      return build_join(result, call.list_field, call.db_field, false, max_chars);
    case DialogChoice::list_and_db_braced:
      return build_join(result, call.list_field, call.db_field, true, max_chars);
    default:  // DialogChoice::db_name, the one other take choice
      break;
  }
  text_copy(result, call.db_field);
  return dialog_name_chosen;
}

}  // namespace

void name_dialog_draw(char* keys) {
  for (int row = 24; row >= 6; --row) scr_blank(80, kScreenColor, row, 1);
  separator_draw(21);
  draw_text(kDlgDbLabel, 5, 2);
  draw_text(kDlgListLabel, 8, 2);
  draw_text(kDlgChoiceLabel, 11, 2);
  draw_text(kDlgLegendLeft13, 13, 5);
  draw_text(kDlgLegendLeft14, 14, 5);
  draw_text(kDlgLegendRight13, 13, 46);
  draw_text(kDlgLegendRight19, 19, 46);
  draw_text(kDlgLegendRight18, 18, 46);
  text_copy(keys, dialog_text(kDlgKeysReduced));
  if (new_entry_mode) {
    draw_text(kDlgLegendNewEntry, 15, 5);
    return;
  }
  if (keep_list_names) {
    draw_text(kDlgLegendKeepNames, 14, 5);
    return;
  }
  draw_text(kDlgLegendLeft15, 15, 5);
  draw_text(kDlgLegendLeft16, 16, 5);
  draw_text(kDlgLegendLeft17, 17, 5);
  draw_text(group_pass ? kDlgLegendLeft19Group : kDlgLegendLeft19First, 19, 5);
  draw_text(kDlgLegendRight14, 14, 46);
  draw_text(kDlgLegendRight15, 15, 46);
  draw_text(kDlgLegendRight16, 16, 46);
  draw_text(kDlgLegendRight17, 17, 46);
  text_copy(keys, dialog_text(kDlgKeysFull));
}

namespace {

// Row 24, under the decision rows of the callers: what an answer covers
// beyond this question, or that the question is asked again.
constexpr int kNoteRow = 24;

void note_show(const char* text) {
  scr_blank(79, kScreenColor, kNoteRow, 2);
  scr_put_text(text, kScreenColor, kNoteRow, 2);
}

// List names are kept for the rest of the pass (DialogChoice::keep_names).
void keep_names_take() {
  keep_list_names = true;
  status_show(group_pass ? dialog_text(kDlgKeepStatusGroup) : dialog_text(kDlgKeepStatusFirst));
  name_dialog_draw(dialog_keys);
  progress_show(current_entry);
  note_show(dialog_text(kDlgKeepNote));
}

// A remembered answer (Q W E R T) says what it covers while it answers.
void auto_note_show() {
  char note[96];
  fmt_text(note, dialog_text(kDlgAutoNote), static_cast<unsigned>(remembered_answer));
  note_show(note);
}

// Set when a decision was taken back, until the question that it brings
// back is decided again: that question says so.
bool taken_back_note_due = false;

// The question that a take-back brought back is decided: its note goes.
void taken_back_note_settle() {
  if (!taken_back_note_due) return;
  taken_back_note_due = false;
  scr_blank(79, kScreenColor, kNoteRow, 2);
}

void names_show(const DialogCall& call) {
  if (shown_length(call.db_field) < 80) {
    scr_print_row(kDbNameRow, 5, kScreenColor, dialog_text(kDlgNameFormat), call.db_field, "");
  }
  if (shown_length(call.list_field) < 80) {
    scr_print_row(kListNameRow, 5, kScreenColor, dialog_text(kDlgNameFormat), call.list_field, "");
  }
  // Choice 3 takes the list name as it now stands: the full legend says
  // whether that is the name of the list or an edited one.
  if (!new_entry_mode && !keep_list_names) {
    const bool edited = text_compare(call.list_field, call.list_first) != 0;
    draw_text(edited ? kDlgLegendLeft15Edited : kDlgLegendLeft15, 15, 5);
  }
}

// The stage that a remembered answer covers, in words.
const char* stage_words() {
  if (group_pass) return dialog_text(new_entry_mode ? kDlgStageNewGroups : kDlgStageGroups);
  return dialog_text(new_entry_mode ? kDlgStageNewItems : kDlgStageItems);
}

// The help over the question: each choice with the name it would write for
// this entry, then the other keys and what they cover. Any key goes back to
// the question as it was (the key does nothing else).
void help_show(const DialogCall& call) {
  static ScreenRows under;
  scr_rows_save(5, 24, &under);
  scr_cursor_shape(0);
  for (int row = 24; row >= 5; --row) scr_blank(80, kScreenColor, row, 1);
  scr_put_text(dialog_text(kDlgHelpTitle), kHighlightColor, 5, 2);
  const DialogText takes[] = {kDlgHelp1, kDlgHelp2, kDlgHelp3, kDlgHelp4, kDlgHelp5};
  for (int k = 0; k < 5; ++k) {
    const int row = 6 + 2 * k;
    const DialogChoice choice = static_cast<DialogChoice>(k + 1);
    if (new_entry_mode && choice == DialogChoice::list_name) {
      draw_text(kDlgHelp3New, row, 2);
      continue;
    }
    draw_text(takes[k], row, 2);
    char name[kDialogResultSize];
    name_take(call, choice, name, call.max_chars);
    scr_print_at(row + 1, 5, kHighlightColor, dialog_text(kDlgHelpName), name);
  }
  draw_text(kDlgHelpEdit1, 17, 2);
  draw_text(kDlgHelpEdit2, 18, 2);
  draw_text(kDlgHelpKeep, 19, 2);
  draw_text(kDlgHelpAuto1, 20, 2);
  scr_print_at(21, 2, kScreenColor, dialog_text(kDlgHelpAuto2), stage_words());
  draw_text(kDlgHelpTakeBack, 22, 2);
  draw_text(kDlgHelpHelp, 23, 2);
  kbd_wait_key();
  scr_rows_restore(under);
}

// The prompt's keys and choices: the dialog's hot keys and choice list of
// the variant on the screen, then the keys that decide nothing.
struct PromptKeys {
  char keys[kPromptKeysSize];
  char choices[kPromptChoicesSize];
};

void prompt_keys_build(PromptKeys& p) {
  text_copy(p.keys, dialog_keys);
  text_append(p.keys, dialog_text(kDlgKeysExtra));
  text_copy(p.choices, dialog_choices);
  text_append(p.choices, dialog_text(kDlgPieceExtra));
}

// Asks for one key. The prompt's place shows what it wants (one key, and
// where the help is) rather than a field to fill.
DialogChoice choice_ask() {
  PromptKeys prompt;
  prompt_keys_build(prompt);
  scr_blank(38, kScreenColor, 11, 43);
  draw_text(kDlgPromptHint, 11, 43);
  int chosen = 0;
  choice_prompt(11, 35, ChoiceMode::ask_label, kExitNone, dialog_text(kDlgPromptLabel), 0, &chosen,
                prompt.keys, prompt.choices, dialog_text(kDlgPromptRefusal));
  return static_cast<DialogChoice>(chosen);
}

// The choice of a hot key, none for any other key. The hot keys stand in
// choice order, the first choice first.
DialogChoice choice_of_key(char key) {
  const char* keys = dialog_text(kDlgKeysFull);
  const char* at = key != 0 ? text_find(keys, key) : nullptr;
  return at != nullptr ? static_cast<DialogChoice>(at - keys + 1) : DialogChoice::none;
}

// The keys that decided a question (see decision_log.h): each key at most
// once, in the order given.
struct DecidingKeys {
  char text[8];
  void add(DialogChoice choice) {
    const char key = dialog_text(kDlgKeysFull)[number_of(choice) - 1];
    if (text_find(text, key) == nullptr && text_len(text) < static_cast<int>(std::size(text)) - 1) {
      text_append(text, key);
    }
  }
};

// Takes a decision of the earlier run again: its keys change the state of
// the stage as they did then, and its name is written (or the new entry
// declined).
int decision_take_again(const Decision& d, char* result, int max_chars) {
  DialogChoice last = DialogChoice::none;
  for (const char* k = d.keys; *k != 0; ++k) {
    const ChoiceRow* row = choice_row(choice_of_key(*k));
    if (row == nullptr) continue;
    if (row->act == ChoiceAct::keep && !keep_list_names) keep_names_take();
    if (row->act == ChoiceAct::remember) remembered_answer = static_cast<uint16_t>(row->answer);
    last = row->choice;
  }
  if (new_entry_mode && (last == DialogChoice::list_name || last == DialogChoice::keep_names)) {
    result[0] = 0;
    return dialog_declined;
  }
  name_copy(result, d.written, max_chars);
  return dialog_name_chosen;
}

// Logs the decision that ends a question and gives its outcome back.
int decision_record(int outcome, const DecidingKeys& keys, const char* how,
                    const char* list_name, const char* db_name, const char* result) {
  decision_log_write(Decision{new_entry_mode, current_entry, list_name, db_name, keys.text, how,
                              outcome == dialog_declined ? "" : result});
  return outcome;
}

}  // namespace

void name_kept(const char* list_name, const char* db_name) {
  Decision taken;
  if (decision_replay(false, current_entry, list_name, db_name, &taken)) {
    decision_log_write(taken);
    return;
  }
  DecidingKeys keys{};
  keys.add(DialogChoice::keep_names);
  decision_log_write(
      Decision{false, current_entry, list_name, db_name, keys.text, decision_how_kept(), list_name});
}

int name_dialog(const char* list_name, const char* db_name, char* result, int max_chars) {
  DialogCall call;
  call.list_arg = list_name;
  call.db_arg = db_name;
  call.max_chars = max_chars;
  name_copy(call.list_field, list_name, kDialogNameMax);
  name_copy(call.db_field, db_name, kDialogNameMax);
  text_copy(call.list_first, call.list_field);
  call.saved[0] = 0;

  if (dialog_draw_pending) {
    name_dialog_draw(dialog_keys);
    choices_build();
    dialog_draw_pending = false;
  }

  Decision taken;
  if (decision_replay(new_entry_mode, current_entry, list_name, db_name, &taken)) {
    names_show(call);
    const int outcome = decision_take_again(taken, result, max_chars);
    decision_log_write(taken);
    return outcome;
  }

  DecidingKeys keys{};
  bool typed = false;  // a key of this question decided, not an automatic answer
  for (;;) {
    names_show(call);
    DialogChoice choice = DialogChoice::none;
    const char* how = decision_how_typed();
    if (remembered_answer != 0) {
      choice = static_cast<DialogChoice>(remembered_answer);
      if (!typed) how = decision_how_auto();
      auto_note_show();
    } else if (run_options.answer != 0) {
      choice = static_cast<DialogChoice>(run_options.answer);
      how = decision_how_answer();
    } else {
      // The question that a take-back brought back comes without its pause
      // (the screen is drawn once, as it now stands); the others after it.
      if (!run_taking_again_end()) run_pause(250);
      // From the first question on, a damaged stored text no longer stops
      // the run: the user is in the middle of deciding.
      text_strict = false;
      if (taken_back_note_due) note_show(dialog_text(kDlgTakenBackNote));
      choice = choice_ask();
      typed = true;
    }
    // Any other number (the prompt gives none) asks again.
    const ChoiceRow* row = choice_row(choice);
    if (row == nullptr) continue;

    switch (row->act) {
      case ChoiceAct::take:
        taken_back_note_settle();
        keys.add(choice);
        return decision_record(name_take(call, choice, result, max_chars), keys, how, list_name,
                               db_name, result);
      case ChoiceAct::edit:
        edit_take(call, edit_arm(choice));
        break;
      case ChoiceAct::restore:
        name_copy(call.list_field, call.list_arg, kDialogNameMax);
        name_copy(call.db_field, call.db_arg, kDialogNameMax);
        run_pause(500);
        break;
      case ChoiceAct::keep:
        taken_back_note_settle();
        keys.add(choice);
        keep_names_take();
        // With a list name the question ends as list_name ends it.
        if (call.list_field[0] != 0) {
          return decision_record(name_take(call, DialogChoice::list_name, result, max_chars), keys,
                                 how, list_name, db_name, result);
        }
        break;
      case ChoiceAct::remember:
        taken_back_note_settle();
        keys.add(choice);
        remembered_answer = static_cast<uint16_t>(row->answer);
        break;
      case ChoiceAct::take_back:
        // The run goes back to the question of the decision before this
        // one; this question decided nothing.
        if (decision_take_back()) {
          run_taking_back = true;
          taken_back_note_due = true;
          result[0] = 0;
          return dialog_taken_back;
        }
        msg_show(dialog_text(kDlgNothingToTakeBack));
        break;
      case ChoiceAct::help:
        help_show(call);
        break;
    }
  }
}
