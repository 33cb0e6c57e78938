// The name-difference dialog: when the database names an entry differently
// from the list file, or when a database entry is about to be added as a new
// entry, the user picks the name that the entry line gets with one key out of
// seventeen choices. The dialog draws itself in the work area (rows 5 to 24)
// and returns the name to write, or in new-entry mode that the user declines
// the entry.
#pragma once

#include <cstdint>

#include "app/names.h"

// ---- the choices ----------------------------------------------------------------
// The seventeen choices, numbered by the place of their hot keys in the
// hot-key texts (the number that the choice prompt gives). The decisions log
// records a choice by its hot key, so a new choice is added at the end. The
// keys of a question that decide nothing (take back, help) follow them, each
// a number of its own behind the seventeen.
enum class DialogChoice {
  none = 0,                      // no choice: the dialog asks again
  db_name = 1,                   // the database name
  db_name_braced = 2,            // "{", the database name, "}"
  list_name = 3,                 // the list name; for a new entry: decline it
  list_and_db = 4,               // the list name, a blank, the database name
  list_and_db_braced = 5,        // the list name, a blank, "{", database name, "}"
  edit_db = 6,                   // edit the database name
  edit_db_and_list = 7,          // database name, a blank, list name; then edit it
  edit_list = 8,                 // edit the list name
  edit_list_and_db = 9,          // list name, a blank, database name; then edit it
  edit_list_and_db_braced = 10,  // list name, " {", database name, "}"; then edit it
  restore_names = 11,            // both names back as the call gave them
  keep_names = 12,               // keep list names for the rest of the pass
  auto_db_name = 13,             // from now on db_name answers unasked
  auto_db_name_braced = 14,      // ... db_name_braced
  auto_list_name = 15,           // ... list_name
  auto_list_and_db = 16,         // ... list_and_db
  auto_list_and_db_braced = 17,  // ... list_and_db_braced
  take_back = 18,                // U: take back the decision before this question
  help = 19,                     // ?: the help over the question
  take_back_key = 20,            // Backspace, as U
  help_key = 21,                 // F1, as ?
};
inline constexpr int kDialogChoiceCount = 17;
// The choices and the other keys of a question.
inline constexpr int kDialogRowCount = 21;

// ---- dialog state (process-wide, all 0 at load) ------------------------------
// The frame and the choice list are rebuilt at the next call. Set at the start
// of every counting pass, update pass and new-entry step.
extern bool dialog_draw_pending;
// The dialog serves a new entry: the list name is empty, list_name declines.
extern bool new_entry_mode;
// The user chose to keep list names (DialogChoice::keep_names); the update
// pass no longer asks for a list name that is not empty.
extern bool keep_list_names;
// 0, or one of the choices db_name to list_and_db_braced (1 to 5): the
// choice that answers every call without asking (set by the auto_ choices,
// reset by stage_pause).
extern uint16_t remembered_answer;
// The hot keys of the 17 choices in choice order (17 characters and NUL).
inline constexpr int kDialogKeysSize = 20;
extern char dialog_keys[kDialogKeysSize];
// The choice list of the choice prompt ("|first|second|...").
inline constexpr int kDialogChoicesSize = 500;
extern char dialog_choices[kDialogChoicesSize];

// Size of the caller's result buffer. Names arrive with at most 70
// characters in at most 199 bytes (app/names.h); a result is fitted into
// 199 bytes.
inline constexpr int kDialogResultSize = kNameBufferBytes;
// Longest name the dialog works with, in characters: joins are cut to it.
inline constexpr int kDialogNameMax = kNameChars;

// ---- operations -----------------------------------------------------------------
// What the user decided. A decline is told by this result alone, never by a
// name text, so that any name (also one typed) can be added.
// dialog_taken_back: the user took back the decision before this question
// (decision_take_back); nothing was decided, and run_taking_back is set so
// that the run goes back to that question.
enum DialogOutcome {
  dialog_name_chosen = 0,
  dialog_declined = 1,
  dialog_name_shortened = 2,
  dialog_taken_back = 3,
};
// Shows both names and lets the user decide. result (kDialogResultSize bytes)
// receives the chosen name: dialog_name_chosen, or dialog_name_shortened
// when a cut changed it. The result holds at most max_chars characters (and
// 199 bytes): a join that is longer is cut between characters, and where it
// ends in a name in braces that name is shortened so that the braces stay
// whole. In new-entry mode the user may decline the entry instead:
// dialog_declined, and result holds the empty text. list_name and db_name
// may each hold at most 70 characters. Besides the choices a question takes
// U and Backspace (take back the decision before it, when there is one) and
// ? and F1 (the help over the question: each choice with the name it would
// write; any key goes back to the question as it was).
int name_dialog(const char* list_name, const char* db_name, char* result,
                int max_chars = kNameMaxBytes);
// Records, for the decisions log, that the update pass keeps the list name
// of the entry in work without asking, because list names are kept
// (DialogChoice::keep_names); with --resume the earlier run's line for it is
// taken again.
void name_kept(const char* list_name, const char* db_name);
// Draws the frame of the current variant (full, new-entry, keep-names) in the
// work area and copies that variant's hot keys into keys (20 bytes).
void name_dialog_draw(char* keys);

// ---- stored texts by role (for the checks of their lengths) --------------------
enum DialogText {
  kDlgDbLabel,          // row 5 col 2, 13
  kDlgListLabel,        // row 8 col 2, 13
  kDlgChoiceLabel,      // row 11 col 2, 8
  kDlgLegendLeft13,     // 27
  kDlgLegendLeft14,     // 29
  kDlgLegendRight13,    // 21
  kDlgLegendRight19,    // 15
  kDlgLegendNewEntry,   // row 15 col 5, 28
  kDlgLegendKeepNames,  // row 14 col 5, 41
  kDlgLegendLeft15,     // 27
  kDlgLegendLeft16,     // 32
  kDlgLegendLeft17,     // 34
  kDlgLegendLeft19Group,  // 35
  kDlgLegendLeft19First,  // 33
  kDlgLegendRight14,    // 26
  kDlgLegendRight15,    // 21
  kDlgLegendRight16,    // 26
  kDlgLegendRight17,    // 28
  kDlgKeysReduced,      // 17
  kDlgKeysFull,         // 17
  kDlgNameFormat,       // 8
  kDlgPromptLabel,      // 8
  kDlgPromptRefusal,    // 18
  kDlgPiece1, kDlgPiece2, kDlgPiece2New, kDlgPiece3, kDlgPiece4, kDlgPiece5,
  kDlgPiece6, kDlgPiece7, kDlgPiece8, kDlgPiece9, kDlgPiece9New, kDlgPiece10,
  kDlgPiece11,
  kDlgEditRefusal6,     // 48
  kDlgEditRefusal7,     // 57
  kDlgEditRefusal8,     // 48
  kDlgEditRefusal9,     // 57 (edit_list_and_db and edit_list_and_db_braced)
  kDlgNameMask,         // 9
  kDlgJoinText,         // 2
  kDlgKeepStatusGroup,  // 32
  kDlgKeepStatusFirst,  // 36
  // The keys beyond the choices, and the words that explain the question.
  kDlgKeysExtra,        // the keys of rows 18 to 21: U ? Backspace F1
  kDlgPieceExtra,       // their descriptions, behind the choice list
  kDlgLegendRight18,    // row 18 col 46: U and ?
  kDlgLegendLeft15Edited,  // row 15 col 5 after an edit of the list name, 27
  kDlgPromptHint,       // in the prompt's place while it waits for its key
  kDlgEditHint,         // under a name while it is edited
  kDlgAutoNote,         // row 24: what an automatic answer covers (format)
  kDlgKeepNote,         // row 24: what keeping list names covers
  kDlgTakenBackNote,    // row 24: the question is asked again
  kDlgNothingToTakeBack,  // message: U at the first question
  kDlgHelpTitle,
  kDlgHelp1, kDlgHelp2, kDlgHelp3, kDlgHelp3New, kDlgHelp4, kDlgHelp5,
  kDlgHelpName,         // the name a choice writes (format)
  kDlgHelpEdit1, kDlgHelpEdit2, kDlgHelpKeep, kDlgHelpAuto1, kDlgHelpAuto2,
  kDlgHelpTakeBack, kDlgHelpHelp,
  kDlgStageItems, kDlgStageNewItems, kDlgStageGroups, kDlgStageNewGroups,
  kDlgTextCount
};
// The plain form of the stored text of the role.
const char* dialog_text(DialogText role);
