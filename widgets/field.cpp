// The field editor: the state of one edit, its keys (characters, editing
// and cursor keys, exit keys), the field rendered through its mask, and the
// check of the value when the edit ends.
#include "widgets/field.h"

#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "platform/code_page.h"
#include "runtime/text.h"
#include "system/process.h"

int field_insert_mode = 1;

const char* field_invalid_message() { return text_unmask(TXT("Invalid data")); }

namespace {

// Bit of an exit key in the shared bit order, or -1 for any other key.
int exit_bit(KeyCode key) {
  for (int bit = 0; bit < kExitKeyCount; ++bit) {
    if (kExitKeyCodes[bit] == key) return bit;
  }
  return -1;
}

void field_refuse(const FieldState& s) { msg_show(s.refusal); }

void field_render(FieldState& s) {
  s.cursor = mask_render(s.mask, s.value, s.edit_pos, s.mode == FieldMode::show, s.display,
                         sizeof s.display, &s.fill_start);
}

// Removes the n bytes at pos of t (within the text).
void remove_at(char* t, int pos, int n) {
  for (char* p = t + pos; (p[0] = p[n]) != 0; ++p) {
  }
}

// Copies the longest beginning of src that fits max bytes, cut between
// characters of its rule.
void copy_cut(char* dst, const char* src, int max) {
  text_copy_n(dst, src, utf8_cut(src, max, max, utf8_text(src)));
}

// The bytes that a character key puts into a value read by the rule utf8
// (room for 4 in dst); 0 when the key is no character the value can take.
int key_bytes(KeyCode key, bool utf8, char* dst) {
  if (key >= 32 && key <= 126) {
    dst[0] = static_cast<char>(key);
    return 1;
  }
  if (key >= 128 && key <= 255) {  // a code page byte
    if (utf8) return utf8_encode(cp437_glyph(static_cast<uint8_t>(key)), dst);
    dst[0] = static_cast<char>(key);
    return 1;
  }
  if (!key_is_unicode(key) || !utf8_printable(key_code_point(key))) return 0;
  if (utf8) return utf8_encode(key_code_point(key), dst);
  int byte = cp437_from_unicode(key_code_point(key));
  if (byte < 0) return 0;
  dst[0] = static_cast<char>(byte);
  return 1;
}

// The screen cells of the display up to index end: the value's characters
// as the screen shows them before the first empty position, a cell a byte
// from there on.
int display_cells(const FieldState& s, int end) {
  bool utf8 = utf8_shown_text(s.value);
  int value_part = end < s.fill_start ? end : s.fill_start;
  return utf8_cells(s.display, value_part, utf8) + (end - value_part);
}

// The final redraw of an accepted value, then the call's result.
int field_finish(FieldState& s, KeyCode key) {
  if (s.result) text_copy(s.result, s.value);
  if (s.value[0] == 0) {
    if (s.mode == FieldMode::edit_empty && key == kKeyUp) {
      form_fill_empty(s.row, s.field_column, s.mask.display_width);
    } else {
      form_fill_blank(s.row, s.field_column, s.mask.display_width);
    }
  } else {
    s.mode = FieldMode::show;
    field_render(s);
    field_show(s);
  }
  return key == kKeyEnter ? 0 : key;
}

// An exit key (Enter included). Returns the call's result, or -1 to go on.
int field_exit_key(FieldState& s, KeyCode key, int bit) {
  if (key != kKeyEnter) {
    bool allowed = (s.exit_flags >> bit) & 1;
    if ((1 << bit) >= kExitPageUp && s.modified) allowed = false;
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
  const bool utf8 = utf8_text(s.candidate);
  switch (key) {
    case kKeyInsert:
      field_insert_mode = !field_insert_mode;
      return 0;
    case kKeyHome: *pos = 0; return 0;
    case kKeyEnd: *pos = len; return 0;
    case kKeyLeft:
      *pos -= utf8_char_before(s.candidate, *pos, utf8);
      return 0;
    case kKeyRight:
      *pos += utf8_char_len(s.candidate + *pos, utf8);
      return 0;
    case kKeyDelete:
      if (*pos < len) {
        remove_at(s.candidate, *pos, utf8_char_len(s.candidate + *pos, utf8));
        s.changed = 1;
      }
      return 0;
    case kKeyBackspace:
      if (*pos > 0) {
        int n = utf8_char_before(s.candidate, *pos, utf8);
        *pos -= n;
        remove_at(s.candidate, *pos, n);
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
      if (s.mode != FieldMode::edit_recall || s.value[0] != 0) return 1;
      copy_cut(s.candidate, s.recall, s.value_max);
      *pos = text_len(s.candidate);
      s.pending_enter = 1;
      return 0;
    default:
      break;
  }
  char bytes[kUtf8MaxBytes + 1];
  int n = key_bytes(key, utf8, bytes);
  if (n == 0) return 1;
  bytes[n] = 0;
  // Overwrite replaces the whole character under the cursor.
  int replaced = field_insert_mode ? 0 : utf8_char_len(s.candidate + *pos, utf8);
  if (len - replaced + n > s.value_max) return 1;  // the value is full
  remove_at(s.candidate, *pos, replaced);
  text_insert(s.candidate + *pos, bytes);
  *pos += n;
  s.changed = 1;
  return 0;
}

int field_loop(FieldState& s) {
  s.modified = 0;
  s.pending_enter = 0;
  for (;;) {
    scr_set_cursor(s.row, s.field_column + display_cells(s, s.cursor));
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
    if (key == kKeyNone) return -1;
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

void field_show(FieldState& s) {
  const bool utf8 = utf8_shown_text(s.value);
  int column = s.field_column;
  for (int i = 0; s.display[i] != 0;) {
    const bool value_part = i < s.fill_start;
    const Utf8Char c = utf8_next(s.display + i, utf8 && value_part);
    int width = 1;
    ConChar cell = scr_char_cell(c, &width);
    bool fill = !value_part && static_cast<int>(c.code) == form_style.fill_char;
    scr_put_cell(static_cast<int>(cell), fill ? form_style.fill_color : form_style.field_color,
                 s.row, column);
    column += width;
    i += c.bytes;
  }
  int shown = column - s.field_column;
  int width = s.mask.display_width > s.shown_cells ? s.mask.display_width : s.shown_cells;
  if (width > shown) form_fill_blank(s.row, column, width - shown);
  s.shown_cells = shown;
}

int field_edit(int row, int column, FieldMode mode, int exit_flags, const char* label,
               const char* initial, char* result, const char* mask_text, const char* refusal,
               int value_max) {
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
  s.value_max = value_max < 0 ? 0 : value_max > kFieldValueMax ? kFieldValueMax : value_max;
  s.value[0] = 0;
  s.fill_start = 0;
  s.shown_cells = 0;
  if (mode != FieldMode::measure && mode != FieldMode::edit_empty) {
    copy_cut(s.value, initial, s.value_max);
  }
  if (mode < FieldMode::measure || mode > FieldMode::check) return -1;
  if (mask_parse(mask_text, &s.mask) != 0) return -1;
  // The display buffers hold 258 characters: a wider mask is refused.
  if (s.mask.display_width > kFieldDisplayMax) return -1;
  if (mode == FieldMode::measure) return s.mask.display_width;

  // An initial value that only lacks characters is kept for editing; one
  // that breaks the mask is flagged and replaced by an empty value.
  int check = mask_check(s.mask, s.value);
  bool acceptable = check != kMaskInvalid;
  // A check-only call asks whether the value could stand as it is: an
  // incomplete value cannot.
  if (mode == FieldMode::check) return (check == kMaskEmpty || check == kMaskComplete) ? 0 : 1;
  if (!acceptable) {
    form_mark_invalid(row, s.field_column, s.mask.display_width);
    msg_show(field_invalid_message());
    s.value[0] = 0;
  }
  if (mode == FieldMode::edit_recall) s.value[0] = 0;
  s.edit_pos = text_len(s.value);
  field_render(s);
  scr_put_text(label, form_style.label_color, row, column);
  if (mode == FieldMode::show && check == kMaskEmpty) {
    form_fill_blank(row, s.field_column, s.mask.display_width);
  } else if (mode != FieldMode::edit_undrawn && acceptable) {
    field_show(s);
  }
  if (mode == FieldMode::show) return 0;
  return field_loop(s);
}
