#include "widgets/field.h"

#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "runtime/text.h"
#include "system/process.h"

int field_insert_mode = 1;

const char* field_invalid_message() { return text_unmask(TXT("Invalid data")); }

namespace {

// Bit of an exit key in the shared bit order, or -1 for any other key.
int exit_bit(KeyCode key) {
  for (int bit = 0; bit < 12; ++bit) {
    if (kExitKeyCodes[bit] == key) return bit;
  }
  return -1;
}

void field_refuse(const FieldState& s) { msg_show(s.refusal); }

void field_render(FieldState& s) {
  s.cursor = mask_render(s.mask, s.value, s.edit_pos, s.mode == 5, s.display, sizeof s.display);
}

// Removes the character at pos of t (pos within the text).
void remove_at(char* t, int pos) {
  for (char* p = t + pos; *p; ++p) p[0] = p[1];
}

// The final redraw of an accepted value, then the call's result.
int field_finish(FieldState& s, KeyCode key) {
  if (s.result) text_copy(s.result, s.value);
  if (s.value[0] == 0) {
    if (s.mode == 1 && key == kKeyUp) {
      form_fill_empty(s.row, s.field_column, s.mask.display_width);
    } else {
      form_fill_blank(s.row, s.field_column, s.mask.display_width);
    }
  } else {
    s.mode = 5;
    field_render(s);
    field_show(s);
  }
  return key == kKeyEnter ? 0 : key;
}

// An exit key (Enter included). Returns the call's result, or -1 to go on.
int field_exit_key(FieldState& s, KeyCode key, int bit) {
  if (key != kKeyEnter) {
    bool allowed = (s.exit_flags >> bit) & 1;
    if (bit >= 4 && s.modified) allowed = false;
    if (!allowed) {
      sound_beep(1000, 5);
      return -1;
    }
    if (key == kKeyEsc) return kKeyEsc;
  }
  int check = mask_check(s.mask, s.value);
  if (check == kMaskComplete || (check == kMaskEmpty && key != kKeyEnter)) {
    return field_finish(s, key);
  }
  field_refuse(s);
  return -1;
}

// An editing key: builds the candidate and the new edit position for an
// editing key. Returns 0, or 1 when the key is refused.
int field_edit_key(FieldState& s, KeyCode key, int* pos) {
  int len = text_len(s.candidate);
  switch (key) {
    case kKeyInsert:
      field_insert_mode = !field_insert_mode;
      return 0;
    case kKeyHome: *pos = 0; return 0;
    case kKeyEnd: *pos = len; return 0;
    case kKeyLeft:
      if (*pos > 0) --*pos;
      return 0;
    case kKeyRight:
      if (*pos < len) ++*pos;
      return 0;
    case kKeyDelete:
      if (*pos < len) {
        remove_at(s.candidate, *pos);
        s.changed = 1;
      }
      return 0;
    case kKeyBackspace:
      if (*pos > 0) {
        remove_at(s.candidate, --*pos);
        s.changed = 1;
      }
      return 0;
    case kKeyCtrlEnd:
      if (*pos < len) {
        s.candidate[*pos] = 0;
        s.changed = 1;
      }
      return 0;
    case kKeyTab:
      if (s.mode != 2 || s.value[0] != 0) return 1;
      text_copy_n(s.candidate, s.recall, kFieldValueMax);
      *pos = text_len(s.candidate);
      s.pending_enter = 1;
      return 0;
    default:
      break;
  }
  if (key < 32 || key > 126) return 1;
  bool grows = field_insert_mode || *pos >= len;
  if (grows && len >= kFieldValueMax) return 1;  // the value holds 256 characters
  if (grows) {
    text_insert(s.candidate + *pos, key);
  } else {
    s.candidate[*pos] = static_cast<char>(key);
  }
  ++*pos;
  s.changed = 1;
  return 0;
}

int field_loop(FieldState& s) {
  s.modified = 0;
  s.pending_enter = 0;
  for (;;) {
    scr_set_cursor(s.row, s.field_column + s.cursor);
    scr_cursor_shape(field_insert_mode ? 1 : 3);
    KeyCode key;
    if (s.pending_enter) {
      s.pending_enter = 0;
      key = kKeyEnter;
    } else {
      key = kbd_wait_key();
    }
    scr_cursor_shape(0);
    // The keyboard has ended (only outside a fatal wait): give up instead of
    // waiting for ever; the result buffer is left untouched.
    if (key < 0) return -1;
    msg_clear();
    text_copy(s.candidate, s.value);
    s.changed = 0;
    int bit = exit_bit(key);
    if (bit >= 0 || key == kKeyEnter) {
      int rc = field_exit_key(s, key, bit);
      if (rc >= 0) return rc;
      continue;
    }
    int pos = s.edit_pos;
    if (field_edit_key(s, key, &pos)) {
      field_refuse(s);
      continue;
    }
    if (mask_check(s.mask, s.candidate) == kMaskInvalid) {
      field_refuse(s);
      s.pending_enter = 0;
      continue;
    }
    text_copy(s.value, s.candidate);
    s.edit_pos = pos;
    field_render(s);
    field_show(s);
    s.modified |= s.changed;
    if (s.modified && s.mask.auto_exit) {
      if (s.result) text_copy(s.result, s.value);
      return kFieldAutoExit;
    }
  }
}

}  // namespace

void field_show(const FieldState& s) {
  int n = text_len(s.display);
  for (int i = 0; i < n; ++i) {
    int ch = static_cast<unsigned char>(s.display[i]);
    int color = ch == form_style.fill_char ? form_style.fill_color : form_style.field_color;
    scr_put_cell(ch, color, s.row, s.field_column + i);
  }
  if (s.mask.display_width > n) {
    form_fill_blank(s.row, s.field_column + n, s.mask.display_width - n);
  }
}

int field_edit(int row, int column, int mode, int exit_flags, const char* label,
               const char* initial, char* result, const char* mask_text, const char* refusal) {
  FieldState s;
  mask_text = mask_text ? text_unmask(mask_text) : "";
  label = label ? text_unmask(label) : "";
  initial = initial ? text_unmask(initial) : "";
  s.row = row;
  s.field_column = column + text_len(label);
  s.mode = mode;
  s.exit_flags = exit_flags;
  s.recall = initial;
  s.result = result;
  s.refusal = refusal ? refusal : "";
  s.value[0] = 0;
  if (mode != 0 && mode != 1) text_copy_n(s.value, initial, kFieldValueMax);
  if (mode < 0 || mode > 6) return -1;
  if (mask_parse(mask_text, &s.mask) != 0) return -1;
  // The display buffers hold 258 characters: a wider mask is refused.
  if (s.mask.display_width > kFieldDisplayMax) return -1;
  if (mode == 0) return s.mask.display_width;

  // An initial value that only lacks characters is kept for editing; one
  // that breaks the mask is flagged and replaced by an empty value.
  int check = mask_check(s.mask, s.value);
  bool acceptable = check != kMaskInvalid;
  // A check-only call asks whether the value could stand as it is: an
  // incomplete value cannot.
  if (mode == 6) return (check == kMaskEmpty || check == kMaskComplete) ? 0 : 1;
  if (!acceptable) {
    form_mark_invalid(row, s.field_column, s.mask.display_width);
    msg_show(field_invalid_message());
    s.value[0] = 0;
  }
  if (mode == 2) s.value[0] = 0;
  s.edit_pos = text_len(s.value);
  field_render(s);
  scr_put_text(label, form_style.label_color, row, column);
  if (mode == 5 && check == kMaskEmpty) {
    form_fill_blank(row, s.field_column, s.mask.display_width);
  } else if (mode != 4 && acceptable) {
    field_show(s);
  }
  if (mode == 5) return 0;
  return field_loop(s);
}
