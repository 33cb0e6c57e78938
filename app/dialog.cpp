// The name-difference dialog. Screen layout (work area, 1-based):
//   row 5 / 6    label and value of the database name
//   row 8 / 9    label and value of the list name
//   row 11       the choice line: frame label at column 2, the choice prompt
//                at column 35
//   rows 13-19   the legend, left block at column 5, right block at column 46
//   row 21       a separator line
// Rows 22 and 23 belong to the callers, which show their decision there.
#include "app/dialog.h"

#include "app/driver.h"
#include "console/message.h"
#include "console/screen.h"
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

const char* stored_text(DialogText role) {
  switch (role) {
    case kDlgDbLabel: return TXT("Name in base:");
    case kDlgListLabel: return TXT("Name in list:");
    case kDlgChoiceLabel: return TXT("Decision");
    case kDlgLegendLeft13: return TXT("1 base name   2 {base name}");
    case kDlgLegendLeft14: return TXT("4 list + base 5 list + {base}");
    case kDlgLegendRight13: return TXT("O original names back");
    case kDlgLegendRight19: return TXT("QWERT: 1-5 auto");
    case kDlgLegendNewEntry: return TXT("3 decline: do not add entry.");
    case kDlgLegendKeepNames: return TXT("List names kept: 4 and 5 work as 1 and 2.");
    case kDlgLegendLeft15: return TXT("3 the list name, unchanged.");
    case kDlgLegendLeft16: return TXT("D edit the base name, before 1-5");
    case kDlgLegendLeft17: return TXT("L edit the list name before 1 to 5");
    case kDlgLegendLeft19Group: return TXT("K keep list names for group entries");
    case kDlgLegendLeft19First: return TXT("K keep list names for all entries");
    case kDlgLegendRight14: return TXT("J base and list, then edit");
    case kDlgLegendRight15: return TXT("M list and base, edit");
    case kDlgLegendRight16: return TXT("B list + {base}, then edit");
    case kDlgLegendRight17: return TXT("After an edit, choose 1 to 5");
    // Both variants keep every choice reachable: the reduced legend only
    // shows fewer of them.
    case kDlgKeysReduced: return TXT("12345DJLMBOKQWERT");
    case kDlgKeysFull: return TXT("12345DJLMBOKQWERT");
    case kDlgNameFormat: return TXT("%70S%s  ");
    case kDlgPromptLabel: return TXT("Choice: ");
    case kDlgPromptRefusal: return TXT("Press a listed key");
    // The choice list in eleven pieces; together "|first|second|...".
    case kDlgPiece1: return TXT("|base name, as is|base name, braced|");
    case kDlgPiece2: return TXT("list name, as is|");
    case kDlgPiece2New: return TXT("decline the entry|");
    case kDlgPiece3: return TXT("list name, a blank, ba");
    case kDlgPiece4: return TXT("se name|list name, a blank, {base name}|ed");
    case kDlgPiece5: return TXT("it the base name first|base name + list n");
    case kDlgPiece6: return TXT("ame, then edit|edit the list name first|list nam");
    case kDlgPiece7: return TXT("e + base name, then edit|list ");
    case kDlgPiece8: return TXT("name + {base name}, then edit|both names back, as first shown|");
    case kDlgPiece9: return TXT("keep list names for this pass|");
    case kDlgPiece9New: return TXT("keep list names (no name here)|");
    case kDlgPiece10: return TXT("auto: base|auto: {base}|auto: list|");
    case kDlgPiece11: return TXT("auto: list + base|auto: list + {base}");
    case kDlgEditRefusal6: return TXT("A base name has 1 to 70 characters; Esc restores");
    case kDlgEditRefusal7: return TXT("Joined base and list name: 1 to 70 characters; Esc: undo.");
    case kDlgEditRefusal8: return TXT("A list name has 1 to 70 characters; Esc restores");
    case kDlgEditRefusal9: return TXT("Joined list and base name: 1 to 70 characters; Esc: undo.");
    // Visible, no upper-casing, one required printable character and up to
    // 69 optional ones: an edited name stays within 70 characters.
    case kDlgNameMask: return TXT("*L X 69x ");
    case kDlgJoinText: return TXT(" {");
    case kDlgKeepStatusGroup: return TXT("Groups: list names kept from now");
    case kDlgKeepStatusFirst: return TXT("Items: list names are kept from now.");
    case kDlgDeclineMark: return TXT("~");
    case kDlgTextCount: break;
  }
  return "";
}

}  // namespace

const char* dialog_text(DialogText role) { return text_unmask(stored_text(role)); }

const char* decline_mark() { return dialog_text(kDlgDeclineMark); }

namespace {

const char* T(DialogText role) { return dialog_text(role); }

// The working copies of one call. Sized for the field editor's value, so
// that an edit can never write past them; the name mask keeps an edited
// name within kDialogNameMax characters.
constexpr int kFieldSize = kFieldValueMax + 1;

struct DialogCall {
  const char* list_arg;  // the names passed to the call, for choice 11
  const char* db_arg;
  char db_field[kFieldSize];
  char list_field[kFieldSize];
  char saved[kFieldSize];
};

void draw_text(DialogText role, int row, int column) {
  scr_put_text(T(role), kScreenColor, row, column);
}

void choices_build() {
  static const DialogText kPieces[] = {kDlgPiece1, kDlgPiece2,  kDlgPiece3, kDlgPiece4,
                                       kDlgPiece5, kDlgPiece6,  kDlgPiece7, kDlgPiece8,
                                       kDlgPiece9, kDlgPiece10, kDlgPiece11};
  dialog_choices[0] = 0;
  for (DialogText piece : kPieces) {
    if (new_entry_mode && piece == kDlgPiece2) piece = kDlgPiece2New;
    if (new_entry_mode && piece == kDlgPiece9) piece = kDlgPiece9New;
    text_append(dialog_choices, T(piece));
  }
}

// field = field, a separator, tail (and closer), cut to kDialogNameMax.
void join_into(char* field, const char* separator, const char* tail, const char* closer) {
  char joined[3 * kFieldSize];
  text_copy(joined, field);
  text_append(joined, separator);
  text_append(joined, tail);
  if (closer != nullptr) text_append(joined, closer);
  text_copy_n(field, joined, kDialogNameMax);
}

// Edits one field in place; Esc puts the value from before back.
void edit_field(DialogCall& call, char* field, int row, DialogText refusal) {
  // The field editor's Esc leaves the result untouched, but the field may
  // already hold a prepared join: the save holds the value before it.
  int result = field_edit(row, 5, 3, kExitEsc, "", field, field, T(kDlgNameMask), T(refusal));
  if (result == 27) text_copy(field, call.saved);
}

// result = first, a blank when first is not empty, then "{" db "}" or db.
void build_join(char* result, const char* first, const char* db, bool braced) {
  text_copy(result, first);
  if (first[0] != 0) text_append(result, ' ');
  if (braced) text_append(result, '{');
  text_append(result, db);
  if (braced) text_append(result, '}');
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
  text_copy(keys, T(kDlgKeysReduced));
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
  text_copy(keys, T(kDlgKeysFull));
}

void name_dialog(const char* list_name, const char* db_name, char* result) {
  DialogCall call;
  call.list_arg = list_name;
  call.db_arg = db_name;
  text_copy_n(call.list_field, list_name, kDialogNameMax);
  text_copy_n(call.db_field, db_name, kDialogNameMax);
  call.saved[0] = 0;

  if (dialog_draw_pending) {
    name_dialog_draw(dialog_keys);
    choices_build();
    dialog_draw_pending = false;
  }

  for (;;) {
    if (text_len(call.db_field) < 80) {
      scr_print_at(6, 5, kScreenColor, T(kDlgNameFormat), call.db_field, "");
    }
    if (text_len(call.list_field) < 80) {
      scr_print_at(9, 5, kScreenColor, T(kDlgNameFormat), call.list_field, "");
    }
    int choice = 0;
    if (remembered_answer == 0) proc_pause(250);
    if (remembered_answer != 0) {
      choice = remembered_answer;
    } else {
      // From the first question on, a damaged stored text no longer stops
      // the run: the user is in the middle of deciding.
      text_strict = false;
      choice_prompt(11, 35, 1, 0, T(kDlgPromptLabel), 0, &choice, dialog_keys, dialog_choices,
                    T(kDlgPromptRefusal));
    }

    switch (choice) {
      case 1:
        text_copy(result, call.db_field);
        return;
      case 2:
        build_join(result, "", call.db_field, true);
        return;
      case 3:
        text_copy(result, new_entry_mode ? decline_mark() : call.list_field);
        return;
      case 4:
        build_join(result, call.list_field, call.db_field, false);
        return;
      case 5:
        build_join(result, call.list_field, call.db_field, true);
        return;
      case 6:
        text_copy(call.saved, call.db_field);
        edit_field(call, call.db_field, 6, kDlgEditRefusal6);
        break;
      case 7:
        text_copy(call.saved, call.db_field);
        join_into(call.db_field, " ", call.list_field, nullptr);
        edit_field(call, call.db_field, 6, kDlgEditRefusal7);
        break;
      case 8:
        text_copy(call.saved, call.list_field);
        edit_field(call, call.list_field, 9, kDlgEditRefusal8);
        break;
      case 9:
        text_copy(call.saved, call.list_field);
        join_into(call.list_field, " ", call.db_field, nullptr);
        edit_field(call, call.list_field, 9, kDlgEditRefusal9);
        break;
      case 10:
        text_copy(call.saved, call.list_field);
        join_into(call.list_field, T(kDlgJoinText), call.db_field, "}");
        edit_field(call, call.list_field, 9, kDlgEditRefusal9);
        break;
      case 11:
        text_copy_n(call.list_field, call.list_arg, kDialogNameMax);
        text_copy_n(call.db_field, call.db_arg, kDialogNameMax);
        proc_pause(500);
        break;
      case 12:
        keep_list_names = true;
        status_show(group_pass ? T(kDlgKeepStatusGroup) : T(kDlgKeepStatusFirst));
        name_dialog_draw(dialog_keys);
        progress_show(current_entry);
        if (call.list_field[0] != 0) {
          text_copy(result, new_entry_mode ? decline_mark() : call.list_field);
          return;
        }
        break;
      case 13:
      case 14:
      case 15:
      case 16:
      case 17:
        remembered_answer = static_cast<uint16_t>(choice - 12);
        break;
      default:
        break;
    }
  }
}
