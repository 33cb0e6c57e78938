// Choice prompt: the user picks one of several choices by pressing its hot
// key. A label is drawn, then a field as wide as the widest choice; a hot key
// shows its choice in the field. Extra keys that the caller allows (Esc, F9,
// cursor keys, in the field editor's bit order) end the prompt without a
// choice.
#pragma once

// Length of choice n (counted from 1) of the list, whose first character is
// the separator; *start (when start is not null) receives its first
// character. -1 when the list is empty or has no choice n. Every call sends a
// trace line to the debugger output.
int choice_item(const char* choices, int n, const char** start);

// Modes: 0 returns the width of the widest choice; 1 draws the label and a
// field of fill characters, then asks; 2, 4 and modes above 6 draw the label
// only, then ask; 3 draws the label and the current choice, then asks; 5
// draws the label and the current choice (blanks when current is 0) and
// returns 0; 6 copies the current choice's text into result (a text buffer
// of at least the widest choice + 1 bytes; empty when current names no
// choice) and returns 0.
//
// Asking modes return 0 after a hot key, with the choice's number in result
// (an int), or the KeyCode of an enabled extra key, with 0 in result in mode
// 1 and current in the other modes. -1, with nothing drawn, when there is no
// choice, when the hot keys do not give one key per choice, or when the hot
// keys and the enabled extra keys do not fit the 79 characters of the
// allowed-key text. The texts may be stored texts; label may be null.
int choice_prompt(int row, int column, int mode, int key_flags, const char* label, int current,
                  void* result, const char* hot_keys, const char* choices, const char* refusal);
