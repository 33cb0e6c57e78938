// The name-difference dialog. Screen layout (work area, 1-based):
//   row 5 / 6    label and value of the database name
//   row 8 / 9    label and value of the list name
//   row 11       the choice line: frame label at column 2, the choice prompt
//                at column 35
//   rows 13-19   the legend, left block at column 5, right block at column 46
//   row 21       a separator line
// Rows 22 and 23 belong to the callers, which show their decision there.
#include "app/dialog.h"

#include "app/decision_log.h"
#include "app/run_state.h"
#include "app/status_rows.h"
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

// The text of each role, in its stored form (masked until first use).
const char* role_text(DialogText role) {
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
    case kDlgTextCount: break;
  }
  return "";
}

}  // namespace

const char* dialog_text(DialogText role) { return text_unmask(role_text(role)); }

namespace {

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
  scr_put_text(dialog_text(role), kScreenColor, row, column);
}

void choices_build() {
  static const DialogText kPieces[] = {kDlgPiece1, kDlgPiece2,  kDlgPiece3, kDlgPiece4,
                                       kDlgPiece5, kDlgPiece6,  kDlgPiece7, kDlgPiece8,
                                       kDlgPiece9, kDlgPiece10, kDlgPiece11};
  dialog_choices[0] = 0;
  for (DialogText piece : kPieces) {
    if (new_entry_mode && piece == kDlgPiece2) piece = kDlgPiece2New;
    if (new_entry_mode && piece == kDlgPiece9) piece = kDlgPiece9New;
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
  // The field editor's Esc leaves the result untouched, but the field may
  // already hold a prepared join: the save holds the value before it.
  int result = field_edit(row, 5, 3, kExitEsc, "", field, field, dialog_text(kDlgNameMask),
                          dialog_text(refusal), kNameMaxBytes);
  if (result == 27) text_copy(field, call.saved);
}

// Choice 3: the list name, or for a new entry its decline.
int choice_three(const DialogCall& call, char* result) {
  if (new_entry_mode) {
    result[0] = 0;
    return dialog_declined;
  }
  text_copy(result, call.list_field);
  return dialog_name_chosen;
}

// result = first, a blank when first is not empty, then "{" db "}" or db,
// fitted to max_chars characters: dialog_name_shortened when it was cut.
int build_join(char* result, const char* first, const char* db, bool braced, int max_chars) {
  Join j;
  join_build(j, first, first[0] != 0 ? ' ' : 0, braced ? '{' : 0, db, braced);
  return join_fit(j, result, max_chars) ? dialog_name_shortened : dialog_name_chosen;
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

// Choice 12: list names are kept for the rest of the pass.
void keep_names_take() {
  keep_list_names = true;
  status_show(group_pass ? dialog_text(kDlgKeepStatusGroup) : dialog_text(kDlgKeepStatusFirst));
  name_dialog_draw(dialog_keys);
  progress_show(current_entry);
}

void names_show(const DialogCall& call) {
  if (shown_length(call.db_field) < 80) {
    scr_print_at(6, 5, kScreenColor, dialog_text(kDlgNameFormat), call.db_field, "");
  }
  if (shown_length(call.list_field) < 80) {
    scr_print_at(9, 5, kScreenColor, dialog_text(kDlgNameFormat), call.list_field, "");
  }
}

// The choice of a hot key (1 to 17), 0 for any other key.
int choice_of_key(char key) {
  const char* keys = dialog_text(kDlgKeysFull);
  const char* at = key != 0 ? text_find(keys, key) : nullptr;
  return at != nullptr ? static_cast<int>(at - keys) + 1 : 0;
}

// The keys that decided a question (see decision_log.h): each key at most
// once, in the order given.
struct DecidingKeys {
  char text[8];
  void add(int choice) {
    const char key = dialog_text(kDlgKeysFull)[choice - 1];
    if (text_find(text, key) == nullptr && text_len(text) < static_cast<int>(sizeof text) - 1) {
      text_append(text, key);
    }
  }
};

// Takes a decision of the earlier run again: its keys change the state of
// the stage as they did then, and its name is written (or the new entry
// declined).
int decision_take_again(const Decision& d, char* result, int max_chars) {
  int last = 0;
  for (const char* k = d.keys; *k != 0; ++k) {
    const int choice = choice_of_key(*k);
    if (choice == 12 && !keep_list_names) keep_names_take();
    if (choice >= 13) remembered_answer = static_cast<uint16_t>(choice - 12);
    if (choice != 0) last = choice;
  }
  if (new_entry_mode && (last == 3 || last == 12)) {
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
  keys.add(12);
  decision_log_write(
      Decision{false, current_entry, list_name, db_name, keys.text, decision_how_kept(), list_name});
}

int name_dialog(const char* list_name, const char* db_name, char* result, int max_chars) {
  DialogCall call;
  call.list_arg = list_name;
  call.db_arg = db_name;
  name_copy(call.list_field, list_name, kDialogNameMax);
  name_copy(call.db_field, db_name, kDialogNameMax);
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
    int choice = 0;
    const char* how = decision_how_typed();
    if (remembered_answer != 0) {
      choice = remembered_answer;
      if (!typed) how = decision_how_auto();
    } else if (run_options.answer != 0) {
      choice = run_options.answer;
      how = decision_how_answer();
    } else {
      run_pause(250);
      // From the first question on, a damaged stored text no longer stops
      // the run: the user is in the middle of deciding.
      text_strict = false;
      choice_prompt(11, 35, 1, 0, dialog_text(kDlgPromptLabel), 0, &choice, dialog_keys,
                    dialog_choices, dialog_text(kDlgPromptRefusal));
      typed = true;
    }
    if (choice >= 1 && choice <= 5) keys.add(choice);

    switch (choice) {
      case 1:
        text_copy(result, call.db_field);
        return decision_record(dialog_name_chosen, keys, how, list_name, db_name, result);
      case 2:
        return decision_record(build_join(result, "", call.db_field, true, max_chars), keys, how,
                               list_name, db_name, result);
      case 3:
        return decision_record(choice_three(call, result), keys, how, list_name, db_name, result);
      case 4:
        return decision_record(build_join(result, call.list_field, call.db_field, false, max_chars),
                               keys, how, list_name, db_name, result);
      case 5:
        return decision_record(build_join(result, call.list_field, call.db_field, true, max_chars),
                               keys, how, list_name, db_name, result);
      case 6:
        text_copy(call.saved, call.db_field);
        edit_field(call, call.db_field, 6, kDlgEditRefusal6);
        break;
      case 7:
        text_copy(call.saved, call.db_field);
        join_into(call.db_field, ' ', call.list_field, false);
        edit_field(call, call.db_field, 6, kDlgEditRefusal7);
        break;
      case 8:
        text_copy(call.saved, call.list_field);
        edit_field(call, call.list_field, 9, kDlgEditRefusal8);
        break;
      case 9:
        text_copy(call.saved, call.list_field);
        join_into(call.list_field, ' ', call.db_field, false);
        edit_field(call, call.list_field, 9, kDlgEditRefusal9);
        break;
      case 10:
        text_copy(call.saved, call.list_field);
        join_into(call.list_field, dialog_text(kDlgJoinText), call.db_field, true);
        edit_field(call, call.list_field, 9, kDlgEditRefusal9);
        break;
      case 11:
        name_copy(call.list_field, call.list_arg, kDialogNameMax);
        name_copy(call.db_field, call.db_arg, kDialogNameMax);
        run_pause(500);
        break;
      case 12:
        keys.add(12);
        keep_names_take();
        if (call.list_field[0] != 0) {
          return decision_record(choice_three(call, result), keys, how, list_name, db_name,
                                 result);
        }
        break;
      case 13:
      case 14:
      case 15:
      case 16:
      case 17:
        keys.add(choice);
        remembered_answer = static_cast<uint16_t>(choice - 12);
        break;
      default:
        break;
    }
  }
}
