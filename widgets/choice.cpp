// The choice prompt: the keys it takes (the hot keys, then the caller's
// extra keys), the choice shown in its field, and the loop over the keys.
#include "widgets/choice.h"

#include "console/keyboard.h"
#include "console/message.h"
#include "console/screen.h"
#include "runtime/print.h"
#include "runtime/text.h"
#include "widgets/field.h"

namespace {

// Room of the allowed-key text: 80 bytes, at most 79 keys.
constexpr int kAllowedMax = 79;
// Extended keys stand in the allowed-key text as their KeyCode minus this.
constexpr int kExtendedShift = kChoiceExtendedShift;
constexpr int kUpByte = choice_hot_key(kKeyUp);

int extra_key_byte(int bit) {
  KeyCode code = kExitKeyCodes[bit];
  return code < kKeyExtended ? code : code - kExtendedShift;
}

int extra_key_count(int key_flags) {
  int n = 0;
  for (int bit = 0; bit < kExitKeyCount; ++bit) n += (key_flags >> bit) & 1;
  return n;
}

// The hot keys upper-cased, then one byte per enabled extra key in bit order.
// The caller has made sure that they fit.
void build_allowed(char* allowed, const char* hot_keys, int key_flags) {
  text_copy(allowed, hot_keys);
  text_upper(allowed);
  int n = text_len(allowed);
  for (int bit = 0; bit < kExitKeyCount; ++bit) {
    if ((key_flags >> bit) & 1) allowed[n++] = static_cast<char>(extra_key_byte(bit));
  }
  allowed[n] = 0;
}

// Draws choice n's text at the field column and blanks the rest of the width.
void draw_choice(const char* choices, int n, int width, int row, int field_column) {
  const char* start = nullptr;
  int len = choice_item(choices, n, &start);
  scr_put_chars(start, len, form_style.field_color, row, field_column);
  if (width > len) form_fill_blank(row, field_column + len, width - len);
}

// A lower-case letter becomes upper case; extended keys become KeyCode - 167.
int convert_key(KeyCode key) {
  if (key >= kKeyExtended) return key - kExtendedShift;
  if (is_lower(static_cast<unsigned char>(key))) return key - 'a' + 'A';
  return key;
}

}  // namespace

int choice_item(const char* choices, int n, const char** start) {
  debug_print(TXT("p=%~x  n=%i  e='%s'\n"), static_cast<const void*>(start), n, choices);
  if (choices == nullptr || choices[0] == 0 || n < 1) return -1;
  char separator = choices[0];
  const char* p = choices;
  for (int k = 1; k < n; ++k) {
    p = text_find(p + 1, separator);
    if (p == nullptr) return -1;
  }
  const char* first = p + 1;
  const char* end = text_find(first, separator);
  int len = end ? static_cast<int>(end - first) : text_len(first);
  if (start) *start = first;
  return len;
}

namespace {

// Counts the choices into *count and measures the widest into *width; false
// when there is none or the hot keys do not give one key per choice.
bool choices_count(const char* hot_keys, const char* choices, int* count, int* width) {
  *count = 0;
  *width = 0;
  for (int len; (len = choice_item(choices, *count + 1, nullptr)) >= 0; ++*count) {
    if (len > *width) *width = len;
  }
  return *count != 0 && *count == text_len(hot_keys);
}

}  // namespace

int choice_text(const char* hot_keys, const char* choices, int current, char* text) {
  hot_keys = hot_keys ? text_unmask(hot_keys) : "";
  choices = choices ? text_unmask(choices) : "";
  int count = 0;
  int width = 0;
  if (!choices_count(hot_keys, choices, &count, &width)) return -1;
  const char* start = nullptr;
  int len = choice_item(choices, current, &start);
  if (text == nullptr) return 0;
  if (len < 0) {
    text[0] = 0;
  } else {
    text_copy_n(text, start, len);
  }
  return 0;
}

int choice_prompt(int row, int column, ChoiceMode mode, int key_flags, const char* label,
                  int current, int* chosen, const char* hot_keys, const char* choices,
                  const char* refusal) {
  hot_keys = hot_keys ? text_unmask(hot_keys) : "";
  choices = choices ? text_unmask(choices) : "";
  label = label ? text_unmask(label) : "";
  refusal = refusal ? refusal : "";

  int count = 0;
  int width = 0;
  if (!choices_count(hot_keys, choices, &count, &width)) return -1;
  if (mode == ChoiceMode::measure) return width;
  bool asks = mode != ChoiceMode::show;
  // The allowed-key text holds 79 keys; a longer one is refused, not cut,
  // so that no choice silently loses its key.
  if (asks && count + extra_key_count(key_flags) > kAllowedMax) return -1;

  scr_put_text(label, form_style.label_color, row, column);
  int field_column = column + text_len(label);
  if (mode == ChoiceMode::ask_current || mode == ChoiceMode::show) {
    if (current >= 1 && current <= count) {
      draw_choice(choices, current, width, row, field_column);
    } else if (current != 0) {
      form_mark_invalid(row, field_column, width);
      msg_show(field_invalid_message());
    } else if (mode == ChoiceMode::show) {
      form_fill_blank(row, field_column, width);
    } else {
      form_fill_empty(row, field_column, width);
    }
  }
  if (mode == ChoiceMode::ask_filled) form_fill_empty(row, field_column, width);
  if (mode == ChoiceMode::show) return 0;

  char allowed[kAllowedMax + 1];
  build_allowed(allowed, hot_keys, key_flags);
  for (;;) {
    scr_set_cursor(row, field_column);
    scr_cursor_shape(3);
    KeyCode key;
    do {
      key = kbd_wait_key();
    } while (key == kKeyInsert);
    scr_cursor_shape(0);
    // The keyboard has ended (only outside a fatal wait): give up instead of
    // waiting for ever.
    if (key == kKeyNone) return -1;
    int code = convert_key(key);
    msg_clear();
    const char* hit = code < kKeyExtended ? text_find(allowed, code) : nullptr;
    if (hit == nullptr) {
      msg_show(refusal);
      continue;
    }
    int p = static_cast<int>(hit - allowed) + 1;
    if (p <= count) {
      draw_choice(choices, p, width, row, field_column);
      if (chosen) *chosen = p;
      return 0;
    }
    const bool filled = mode == ChoiceMode::ask_filled;
    if ((filled && code != kUpByte) || (!filled && current == 0)) {
      form_fill_blank(row, field_column, width);
    }
    if (chosen) *chosen = filled ? 0 : current;
    return code > 128 ? code + kExtendedShift : code;
  }
}
