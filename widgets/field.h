// Field editor: one masked input field on the screen, a label followed by
// the field. The user edits in insert or overwrite mode (Insert toggles the
// mode for the whole process); characters and edits the mask does not accept
// are refused on the message line; Enter or an allowed exit key ends the
// edit and copies the accepted value into the caller's buffer.
#pragma once

#include <iterator>

#include "console/keyboard.h"
#include "platform/utf8.h"
#include "widgets/mask.h"

// Room of the editor's texts: the value holds at most 256 bytes; the
// candidate at most 258; the display at most 258 elements of up to 4 bytes
// each. A mask whose display is wider than kFieldDisplayMax is refused like
// an invalid mask.
//
// Values are edited by characters of their rule (platform/utf8.h): the
// cursor keys, Backspace, Delete and overwrite take a whole character, and a
// typed character goes in as the value's rule writes it: a UTF-8 value takes
// its UTF-8 bytes (a code page byte key as its character), a value read byte
// by byte takes the code page byte (a Unicode key the code page lacks is
// refused). The field shows a cell per character, two for a wide one.
inline constexpr int kFieldValueMax = 256;
inline constexpr int kFieldDisplayMax = 258;
inline constexpr int kFieldDisplayBytes = kFieldDisplayMax * kUtf8MaxBytes;

// Exit keys, shared bit order with the choice prompt's extra keys. Esc, F9,
// Up and Down are accepted whenever their bit is set; the others (from
// kExitPageUp on) only while no accepted key of the call has changed the
// value.
enum FieldExitBit {
  kExitNone = 0,  // Enter alone ends the edit; the prompt takes hot keys only
  kExitEsc = 1 << 0,
  kExitF9 = 1 << 1,
  kExitUp = 1 << 2,
  kExitDown = 1 << 3,
  kExitPageUp = 1 << 4,
  kExitPageDown = 1 << 5,
  kExitCtrlUp = 1 << 6,
  kExitCtrlDown = 1 << 7,
  kExitCtrlLeft = 1 << 8,
  kExitCtrlRight = 1 << 9,
  kExitCtrlPageUp = 1 << 10,
  kExitCtrlPageDown = 1 << 11,
};
// KeyCodes of the exit keys, in bit order.
inline constexpr KeyCode kExitKeyCodes[] = {
    kKeyEsc,    kKeyF9,       kKeyUp,       kKeyDown,      kKeyPageUp,     kKeyPageDown,
    kKeyCtrlUp, kKeyCtrlDown, kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlPageUp, kKeyCtrlPageDown,
};
inline constexpr int kExitKeyCount = static_cast<int>(std::size(kExitKeyCodes));
static_assert(kExitCtrlPageDown == 1 << (kExitKeyCount - 1), "one KeyCode for every exit bit");

// Result of an edit ended by a change in an auto-exit mask.
inline constexpr int kFieldAutoExit = 126;

// What one call of field_edit does. Any other value gives -1.
enum class FieldMode {
  measure = 0,       // nothing drawn: the result is the mask's display width
  edit_empty = 1,    // edit a value that starts empty (the initial value is not used)
  edit_recall = 2,   // the initial value is checked (and flagged when not
                     // acceptable), the edit starts empty, Tab recalls it
  edit = 3,          // edit, starting with the initial value
  edit_undrawn = 4,  // the same, but the field is not drawn before the first key
  show = 5,          // display only: label and value, empty positions blank; 0
  check = 6,         // nothing drawn: 0 when the initial value is empty or
                     // complete, 1 when it is incomplete or invalid
};

// One call of the editor.
struct FieldState {
  int row;
  int field_column;  // column behind the label
  FieldMode mode;    // becomes show for the final redraw of an accepted value
  int exit_flags;
  const char* recall;  // the initial value, recalled by Tab in edit_recall
  char* result;        // at least kFieldValueMax + 1 bytes
  EditMask mask;
  const char* refusal;  // shown when a key, an edit or a value is refused
  int value_max;  // bytes the value may hold, at most kFieldValueMax
  char value[kFieldValueMax + 1];
  char candidate[kFieldDisplayMax + 1];
  char display[kFieldDisplayBytes + 1];
  int fill_start;     // index in display of the first empty position (mask_render)
  int shown_cells;    // cells the last field_show drew (wide characters make
                      // a display wider than the mask)
  int edit_pos;       // byte index in value, at a character boundary
  int cursor;         // index in display
  int changed;        // the current key removed or added characters
  int modified;       // some accepted key of this call changed the value
  int pending_enter;  // set by recall: the next pass acts as Enter
};

// The process-wide insert mode: on at start, toggled by Insert, kept from one
// call to the next.
extern int field_insert_mode;

// Runs the field in the mode (see FieldMode). An initial value that is only
// incomplete is edited as it is; an invalid one is flagged with asterisks
// and the invalid-value message and replaced by an empty value. A mode that
// FieldMode does not name and an invalid mask give -1. The editing modes
// return 0 for Enter, kKeyEsc for Esc (result untouched), kFieldAutoExit
// for a change in an auto-exit mask, else the KeyCode of the accepted exit
// key (exit_flags: FieldExitBit values). label may be null; every text may
// be a stored text. result holds at least 257 bytes. value_max (at most
// kFieldValueMax) bounds the value's bytes: an initial value is cut to it
// between characters, and a key that would pass it is refused.
int field_edit(int row, int column, FieldMode mode, int exit_flags, const char* label,
               const char* initial, char* result, const char* mask_text, const char* refusal,
               int value_max = kFieldValueMax);

// Draws the current display: each character at the field's row, in the fill
// colour when it is the fill character of an empty position and in the
// field colour otherwise; blanks over the rest of the display width, and
// over whatever an earlier, wider display of the call drew.
void field_show(FieldState& state);

// The invalid-value message (12 characters), shared with the choice prompt.
const char* field_invalid_message();
