// Edit masks: the picture text parsed into elements, characters and values
// tested against them, and a value rendered for display.
#include "widgets/mask.h"

#include <cstdint>

#include "console/screen.h"
#include "platform/utf8.h"
#include "runtime/parse.h"
#include "runtime/text.h"

namespace {

// The closer that ends a set or literal opened by opener.
char closer_of(char opener) {
  switch (opener) {
    case '[': return ']';
    case '(': return ')';
    default: return '\'';
  }
}

// The settings that apply to the next element.
struct Pending {
  int count;
  int visible;
  int upper;
};

// Appends count copies of the element; 1 when the list would pass the limit.
int append_copies(EditMask* mask, int* used, const MaskElement& element, int count, int width) {
  // The free room is computed by subtraction so that a very large count cannot overflow the sum.
  // With 200 elements used, 57 is refused because only 56 are left, and nothing is appended.
  if (count > kMaskMaxElements - *used) return 1;
  for (int i = 0; i < count; ++i) {
    mask->elements[(*used)++] = element;
    mask->display_width += width;
  }
  return 0;
}

int element_kind(char c) {
  switch (c) {
    case 'A': case 'a': return kMaskLetter;
    case 'N': case 'n': return kMaskDigit;
    case 'E': case 'e': return kMaskAlnum;
    case 'X': case 'x': return kMaskPrintable;
    case '[': case '(': return kMaskSet;
    case '\'': return kMaskLiteral;
    default: return kMaskEnd;
  }
}

}  // namespace

// Walks the text once, keeping modifiers in pending until an element consumes them. On a return of
// 1 no end marker has been written, so the element list must not be walked; the other functions
// here rely on that marker to stop.
int mask_parse(const char* text, EditMask* mask) {
  mask->text = text;
  mask->auto_exit = 0;
  mask->display_width = 0;
  int used = 0;
  Pending pending{1, 1, 0};
  const char* p = text;
  while (*p) {
    char c = *p;
    if (is_digit(static_cast<unsigned char>(c))) {
      // A count of 1 looks the same as no count, so "1 2A" gives two letters while "2 3A" and "0
      // 5A" are rejected.
      if (pending.count != 1) return 1;
      int32_t count = 0;
      const char* end = p;
      if (parse_i32(p, &end, &count) != 0) return 1;
      pending.count = count;
      p = end;
      continue;
    }
    if (c == ' ' || c == '\t') { ++p; continue; }
    if (c == '~') { mask->auto_exit = 1; ++p; continue; }
    if (c == '$' || c == '*') {
      pending.visible = c == '*';
      // A mode switch drops a waiting count, so "3$N" yields one hidden digit. Blanks and "~"
      // leave it alone: "3~A" still yields three letters.
      pending.count = 1;
      ++p;
      continue;
    }
    if (c == 'U' || c == 'L') {
      pending.upper = c == 'U';
      pending.count = 1;
      ++p;
      continue;
    }
    int kind = element_kind(c);
    if (kind == kMaskEnd) return 1;
    MaskElement element{kind, pending.visible, pending.upper,
                        (is_lower(static_cast<unsigned char>(c)) || c == '(') ? 1 : 0,
                        static_cast<int>(p - text)};
    int width = 1;
    const char* next = p + 1;
    if (kind == kMaskSet || kind == kMaskLiteral) {
      // A set or literal must be closed and hold at least one character,
      // also when a count of 0 appends no copy of it.
      width = mask_text_length(*mask, element);
      if (width == 0) return 1;
      // Skips the text and both delimiters, so 'ab' advances by four bytes.
      next = p + width + 2;
    }
    if (append_copies(mask, &used, element, pending.count, kind == kMaskLiteral ? width : 1)) {
      return 1;
    }
    pending.count = 1;
    p = next;
  }
  // The array has one slot beyond kMaskMaxElements, so the marker fits even after 256 elements.
  mask->elements[used] = MaskElement{kMaskEnd, 1, 0, 0, 0};
  return 0;
}

int mask_text_length(const EditMask& mask, const MaskElement& element) {
  if (element.kind != kMaskLiteral && element.kind != kMaskSet) return 0;
  // The closer follows from the opener found in the mask text, so a "]" inside (..) is ordinary
  // text. There is no escape for the closer itself.
  const char* open = mask.text + element.text_offset;
  char closer = closer_of(*open);
  int n = 0;
  while (open[1 + n] && open[1 + n] != closer) ++n;
  if (open[1 + n] != closer) return 0;
  return n;
}

int mask_set_contains(const EditMask& mask, const MaskElement& element, int ch) {
  if (ch <= 0 || ch > 0xFF) return 0;
  int n = mask_text_length(mask, element);
  const char* set = mask.text + element.text_offset + 1;
  unsigned char up = static_cast<unsigned char>(ch);
  unsigned char low = up;
  if (is_lower(up)) up = static_cast<unsigned char>(up - 'a' + 'A');
  if (is_upper(low)) low = static_cast<unsigned char>(low - 'A' + 'a');
  // Bytes are compared one by one, so a "-" in a set stands for itself and forms no range.
  for (int i = 0; i < n; ++i) {
    unsigned char s = static_cast<unsigned char>(set[i]);
    if (s == up || s == low) return 1;
  }
  return 0;
}

int mask_fits(const EditMask& mask, const MaskElement& element, int ch) {
  if (ch <= 0) return 0;
  // A UTF-8 character beyond ASCII: printable, and nothing else.
  if (ch > 0xFF) return element.kind == kMaskPrintable ? 1 : 0;
  unsigned char c = static_cast<unsigned char>(ch);
  switch (element.kind) {
    case kMaskSet: return mask_set_contains(mask, element, c);
    case kMaskLetter: return is_letter(c) ? 1 : 0;
    case kMaskDigit: return is_digit(c) ? 1 : 0;
    case kMaskAlnum: return is_alnum(c) ? 1 : 0;
    case kMaskPrintable: return (c >= 32 && c <= 126) || c >= 128 ? 1 : 0;
    default: return 0;
  }
}

namespace {

// The character at p in the form mask_fits takes; 0 at the end.
int value_char(const Utf8Char& c) {
  // The offset keeps code points apart from raw bytes: U+00E4 becomes 0x10000E4, whereas a single
  // byte 0xE4 stays 228 and can still match a set.
  return c.unicode ? kMaskUnicode + static_cast<int>(c.code) : static_cast<int>(c.code);
}

}  // namespace

// Each pass either moves to a later element or returns. An optional position takes a character
// whenever it can: with "aA" and "B" the optional letter consumes the B, leaving the required one
// unfilled.
int mask_check(const EditMask& mask, const char* text) {
  const bool utf8 = utf8_text(text);
  const char* p = text;
  const MaskElement* e = mask.elements;
  for (;;) {
    while (e->kind == kMaskLiteral) ++e;
    // Literals were skipped just before this test, so a trailing literal asks nothing of the text.
    if (e->kind == kMaskEnd) return *p ? kMaskInvalid : kMaskComplete;
    const Utf8Char c = utf8_next(p, utf8);
    if (mask_fits(mask, *e, value_char(c))) {
      p += c.bytes;
      ++e;
    } else if (e->optional) {
      ++e;
    } else if (*p) {
      return kMaskInvalid;
    } else {
      return p == text ? kMaskEmpty : kMaskIncomplete;
    }
  }
}

int mask_render(const EditMask& mask, char* value, int edit_pos, int display_only,
                char* display, int cap, int* fill_start) {
  const bool utf8 = utf8_text(value);
  int cursor = -1;
  int n = 0;
  int first_fill = -1;
  char* v = value;
  // Appends the k bytes of one output, or nothing when they do not fit: the
  // display is cut between characters.
  auto put = [&](const char* bytes, int k) {
    // One byte is held back for the terminator. An output that does not fit is dropped whole, but
    // the walk goes on, so a later, shorter one may still be placed.
    if (n + k > cap - 1) return;
    for (int i = 0; i < k; ++i) display[n++] = bytes[i];
  };
  for (const MaskElement* e = mask.elements; e->kind != kMaskEnd; ++e) {
    if (e->kind == kMaskLiteral) {
      int len = mask_text_length(mask, *e);
      const char* lit = mask.text + e->text_offset + 1;
      for (int i = 0; i < len; ++i) put(lit + i, 1);
      continue;
    }
    if (*v) {
      const Utf8Char c = utf8_next(v, utf8);
      if (!mask_fits(mask, *e, value_char(c))) continue;  // an optional position left out
      // The change is made in value before the character is copied out, so display and value
      // agree. Only one byte changes, which leaves byte positions such as edit_pos valid.
      if (e->upper && !c.unicode && is_lower(static_cast<unsigned char>(*v))) {
        *v = static_cast<char>(*v - 'a' + 'A');
      }
      // Comes after the fit test, so a skipped optional position never claims the cursor: "aN"
      // with "5" and edit_pos 0 puts it on the digit at 0.
      if (v - value == edit_pos && cursor < 0) cursor = n;
      const char hidden = '*';
      if (e->visible) {
        put(v, c.bytes);
      } else {
        put(&hidden, 1);
      }
      v += c.bytes;
    } else {
      // Must run before first_fill is set, since only the first empty position may take the
      // cursor. For "NN'/'NN" with "12" and edit_pos 2 the literal is already out, giving 3.
      if (first_fill < 0 && v - value == edit_pos && cursor < 0) cursor = n;
      if (first_fill < 0) first_fill = n;
      const char fill = display_only ? ' ' : static_cast<char>(form_style.fill_char);
      put(&fill, 1);
    }
  }
  if (cap > 0) display[n] = 0;
  if (cursor < 0) cursor = n;
  if (fill_start) *fill_start = first_fill < 0 ? n : first_fill;
  return cursor;
}
