// Choice prompt: the user picks one of several choices by pressing its hot
// key. A label is drawn, then a field as wide as the widest choice; a hot key
// shows its choice in the field. Extra keys that the caller allows (Esc, F9,
// cursor keys, in the field editor's bit order) end the prompt without a
// choice.
#pragma once

#include "widgets/field.h"  // the extra keys: FieldExitBit

// The prompt reads an extended key (256 and more) as its KeyCode minus this,
// so that a hot-key text can hold one as a byte (F1 as 148).
inline constexpr int kChoiceExtendedShift = 167;
// The byte that stands for the key in a hot-key text.
constexpr int choice_hot_key(KeyCode key) {
  return key >= kKeyExtended ? key - kChoiceExtendedShift : key;
}

// Length of choice n (counted from 1) of the list, whose first character is
// the separator; *start (when start is not null) receives its first
// character. -1 when the list is empty or has no choice n. Every call sends a
// trace line to the debugger output.
int choice_item(const char* choices, int n, const char** start);

// What one call of choice_prompt does before and while it asks. Any other
// value (4, for one) asks like ask_label. The text of a choice is
// choice_text's.
enum class ChoiceMode {
  measure = 0,      // nothing drawn: the result is the width of the widest choice
  ask_filled = 1,   // the label and a field of fill characters, then ask
  ask_label = 2,    // the label only, then ask
  ask_current = 3,  // the label and the current choice, then ask
  show = 5,         // the label and the current choice (blanks when current
                    // is 0); nothing asked, the result is 0
};

// Runs the prompt in the mode. The asking modes return 0 after a hot key,
// with the choice's number in *chosen, or the KeyCode of an extra key that
// key_flags (FieldExitBit values) enable, with 0 in *chosen in ask_filled
// and current in the other modes; chosen may be null. -1, with nothing
// drawn, when there is no choice, when the hot keys do not give one key per
// choice, or when the hot keys and the enabled extra keys do not fit the 79
// characters of the allowed-key text. The texts may be stored texts; label
// may be null.
int choice_prompt(int row, int column, ChoiceMode mode, int key_flags, const char* label,
                  int current, int* chosen, const char* hot_keys, const char* choices,
                  const char* refusal);
// Copies the text of choice current into text (at least the widest choice
// + 1 bytes; the empty text when current names no choice) and returns 0;
// nothing is drawn. -1, with text untouched, when there is no choice or the
// hot keys do not give one key per choice. text may be null.
int choice_text(const char* hot_keys, const char* choices, int current, char* text);
