// The key decoder: plain bytes, UTF-8 characters and the escape sequences
// of xterm-compatible terminals into key events of the US layout (scan
// code, virtual key, character and Shift / Ctrl / Alt state).
#include "platform/key_decoder.h"

#include "platform/code_page.h"
#include "platform/stored_text.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// Virtual keys of the keys the decoder makes.
enum : uint16_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkClear = 0x0C,
  kVkReturn = 0x0D,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkF1 = 0x70,
};

// A key of the US layout: its scan code, virtual key and whether the
// character needs Shift.
struct LayoutKey {
  uint8_t scan;
  uint16_t vk;
  bool shift;
};

// Rows of the US layout: the unshifted and shifted characters of
// consecutive scan codes.
struct LayoutRow {
  const char* plain;
  const char* shifted;
  uint8_t first_scan;
};
constexpr int kLayoutRows = 6;

void layout_rows(LayoutRow* rows) {
  rows[0] = {text_unmask(TXT("1234567890-=")), text_unmask(TXT("!@#$%^&*()_+")), 2};
  rows[1] = {text_unmask(TXT("qwertyuiop[]")), text_unmask(TXT("QWERTYUIOP{}")), 16};
  rows[2] = {text_unmask(TXT("asdfghjkl;'`")), text_unmask(TXT("ASDFGHJKL:\"~")), 30};
  rows[3] = {text_unmask(TXT("\\")), text_unmask(TXT("|")), 43};
  rows[4] = {text_unmask(TXT("zxcvbnm,./")), text_unmask(TXT("ZXCVBNM<>?")), 44};
  rows[5] = {text_unmask(TXT(" ")), text_unmask(TXT(" ")), 57};
}

uint16_t oem_vk(char c) {
  switch (c) {
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    case ' ': return kVkSpace;
    default: return 0;
  }
}

bool layout_key(uint8_t ch, LayoutKey* key) {
  LayoutRow rows[kLayoutRows];
  layout_rows(rows);
  for (const LayoutRow& row : rows) {
    for (int i = 0; row.plain[i] != 0; ++i) {
      char plain = row.plain[i];
      bool shifted = row.shifted[i] == static_cast<char>(ch) && plain != ' ';
      if (plain != static_cast<char>(ch) && !shifted) continue;
      key->scan = static_cast<uint8_t>(row.first_scan + i);
      key->shift = shifted;
      if (plain >= 'a' && plain <= 'z') {
        key->vk = static_cast<uint16_t>(plain - 'a' + 'A');
      } else if (plain >= '0' && plain <= '9') {
        key->vk = static_cast<uint16_t>(plain);
      } else {
        key->vk = oem_vk(plain);
      }
      return true;
    }
  }
  return false;
}

ConInputEvent key_event(uint16_t scan, uint16_t vk, uint8_t ch, uint32_t state) {
  ConInputEvent e{};
  e.kind = kConKeyEvent;
  e.key.key_down = true;
  e.key.repeat = 1;
  e.key.scan_code = scan;
  e.key.virtual_key = vk;
  e.key.character = ch;
  e.key.control_state = state;
  return e;
}

// State bits of a modifier parameter (m - 1: 1 Shift, 2 Alt, 4 Ctrl).
uint32_t modifier_state(int m) {
  if (m < 2) return 0;
  int bits = m - 1;
  uint32_t state = 0;
  if (bits & 1) state |= kConShift;
  if (bits & 2) state |= kConLeftAlt;
  if (bits & 4) state |= kConLeftCtrl;
  return state;
}

// A cursor-block or function key with its scan code.
struct SpecialKey {
  uint16_t scan;
  uint16_t vk;
  bool enhanced;
};

bool final_key(uint8_t final, SpecialKey* key) {
  switch (final) {
    case 'A': *key = {72, kVkUp, true}; return true;
    case 'B': *key = {80, kVkDown, true}; return true;
    case 'C': *key = {77, kVkRight, true}; return true;
    case 'D': *key = {75, kVkLeft, true}; return true;
    case 'H': *key = {71, kVkHome, true}; return true;
    case 'F': *key = {79, kVkEnd, true}; return true;
    case 'E': *key = {76, kVkClear, false}; return true;
    case 'P': *key = {59, kVkF1, false}; return true;
    case 'Q': *key = {60, kVkF1 + 1, false}; return true;
    case 'R': *key = {61, kVkF1 + 2, false}; return true;
    case 'S': *key = {62, kVkF1 + 3, false}; return true;
    default: return false;
  }
}

bool tilde_key(int n, SpecialKey* key) {
  switch (n) {
    case 1: case 7: *key = {71, kVkHome, true}; return true;
    case 2: *key = {82, kVkInsert, true}; return true;
    case 3: *key = {83, kVkDelete, true}; return true;
    case 4: case 8: *key = {79, kVkEnd, true}; return true;
    case 5: *key = {73, kVkPrior, true}; return true;
    case 6: *key = {81, kVkNext, true}; return true;
    case 23: *key = {87, kVkF1 + 10, false}; return true;
    case 24: *key = {88, kVkF1 + 11, false}; return true;
    default: break;
  }
  if (n >= 11 && n <= 15) {
    *key = {static_cast<uint16_t>(59 + n - 11), static_cast<uint16_t>(kVkF1 + n - 11), false};
    return true;
  }
  if (n >= 17 && n <= 21) {
    *key = {static_cast<uint16_t>(64 + n - 17), static_cast<uint16_t>(kVkF1 + 5 + n - 17), false};
    return true;
  }
  return false;
}

ConInputEvent special_event(const SpecialKey& key, uint32_t state) {
  return key_event(key.scan, key.vk, 0, state | (key.enhanced ? kConEnhancedKey : 0));
}

// Up to three numeric parameters of a CSI sequence (seq[2..len-2]); false
// when the sequence carries anything but digits and ';' before its final.
bool csi_params(const KeyDecoder& d, int* p, int* count) {
  p[0] = p[1] = p[2] = 0;
  *count = 0;
  int i = 2;
  int last = d.len - 1;  // the final byte
  if (i == last) return true;
  int k = 0;
  for (; i < last; ++i) {
    uint8_t b = d.seq[i];
    if (b >= '0' && b <= '9') {
      if (k < 3 && p[k] < 100000) p[k] = p[k] * 10 + (b - '0');
    } else if (b == ';') {
      ++k;
    } else {
      return false;
    }
  }
  *count = k + 1;
  return true;
}

int emit_char_with(uint8_t ch, uint32_t state, ConInputEvent* out) {
  out[0] = key_char_event(ch, state);
  return 1;
}

// The key of a character given by its code point: ASCII as typed, anything
// beyond with its code point and its code page byte (0 where the code page
// lacks it). No key for what is no character.
int emit_code_point(uint32_t cp, uint32_t state, ConInputEvent* out) {
  if (cp < 0x80) return cp == 0 ? 0 : emit_char_with(static_cast<uint8_t>(cp), state, out);
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  int byte = cp437_from_unicode(cp);
  out[0] = key_event(0, 0, static_cast<uint8_t>(byte < 0 ? 0 : byte), state);
  out[0].key.code_point = cp;
  return 1;
}

// Interprets a finished CSI (ESC [) sequence.
int finish_csi(const KeyDecoder& d, ConInputEvent* out) {
  uint8_t final = d.seq[d.len - 1];
  if (d.len == 4 && d.seq[2] == '[') {  // Linux console: CSI [ A..E = F1..F5
    if (final >= 'A' && final <= 'E') {
      SpecialKey key{static_cast<uint16_t>(59 + final - 'A'),
                     static_cast<uint16_t>(kVkF1 + final - 'A'), false};
      out[0] = special_event(key, 0);
      return 1;
    }
    return 0;
  }
  int p[3];
  int count = 0;
  if (!csi_params(d, p, &count)) return 0;
  SpecialKey key;
  if (final == '~') {
    if (p[0] == 27 && count == 3) {
      return emit_code_point(static_cast<uint32_t>(p[2]), modifier_state(p[1]), out);
    }
    if (!tilde_key(p[0], &key)) return 0;
    out[0] = special_event(key, modifier_state(p[1]));
    return 1;
  }
  if (final == 'u') return emit_code_point(static_cast<uint32_t>(p[0]), modifier_state(p[1]), out);
  if (final == 'Z') {
    out[0] = key_char_event(9, kConShift | modifier_state(p[1]));
    return 1;
  }
  if (!final_key(final, &key)) return 0;
  out[0] = special_event(key, modifier_state(p[1]));
  return 1;
}

int finish_ss3(const KeyDecoder& d, ConInputEvent* out) {
  uint8_t final = d.seq[d.len - 1];
  if (final == 'M') {  // keypad Enter
    out[0] = key_char_event(13, 0);
    return 1;
  }
  int m = 0;  // old xterm form: SS3 m X
  for (int i = 2; i < d.len - 1; ++i) {
    if (d.seq[i] < '0' || d.seq[i] > '9') return 0;
    m = m * 10 + (d.seq[i] - '0');
    if (m > 1000) return 0;
  }
  SpecialKey key;
  if (final == 'E' || !final_key(final, &key)) return 0;
  out[0] = special_event(key, modifier_state(m));
  return 1;
}

void close_sequence(KeyDecoder& d) {
  d.len = 0;
  d.overlong = false;
}

// A plain byte outside any sequence.
int plain_byte(KeyDecoder& d, uint8_t byte, uint32_t extra, ConInputEvent* out) {
  bool after_cr = d.after_cr;
  d.after_cr = false;
  uint32_t cp = 0;
  if (d.utf8_len > 0) {
    d.utf8[d.utf8_len++] = static_cast<char>(byte);
    int n = utf8_decode(d.utf8, d.utf8_len, &cp);
    if (n == 0) return 0;  // more to come
    d.utf8_len = 0;
    if (n > 0) return emit_code_point(cp, d.utf8_state, out);
    // A broken character is dropped; the byte counts afresh.
  }
  if (byte >= 0x80) {
    d.utf8[0] = static_cast<char>(byte);
    if (utf8_decode(d.utf8, 1, &cp) == 0) {  // the first byte of a character
      d.utf8_len = 1;
      d.utf8_state = extra;
      return 0;
    }
  }
  if (!d.timed && byte == 0x0A) {
    if (after_cr) return 0;
    byte = 0x0D;
  }
  if (!d.timed && byte == 0x0D) d.after_cr = true;
  return emit_char_with(byte, extra, out);
}

}  // namespace

ConInputEvent key_char_event(uint8_t ch, uint32_t extra) {
  switch (ch) {
    case 0x0D: return key_event(28, kVkReturn, 13, extra);
    case 0x09: return key_event(15, kVkTab, 9, extra);
    case 0x1B: return key_event(1, kVkEscape, 27, extra);
    case 0x7F:
    case 0x08: return key_event(14, kVkBack, 8, extra);
    case 0x00: return key_event(3, '2', 0, extra | kConLeftCtrl);
    case 0x1C: return key_event(43, 0xDC, ch, extra | kConLeftCtrl);
    case 0x1D: return key_event(27, 0xDD, ch, extra | kConLeftCtrl);
    case 0x1E: return key_event(7, '6', ch, extra | kConLeftCtrl | kConShift);
    case 0x1F: return key_event(12, 0xBD, ch, extra | kConLeftCtrl | kConShift);
    default: break;
  }
  LayoutKey key;
  if (ch >= 0x01 && ch <= 0x1A) {
    layout_key(static_cast<uint8_t>(ch + 0x60), &key);
    return key_event(key.scan, key.vk, ch, extra | kConLeftCtrl);
  }
  if (ch >= 0x80 || !layout_key(ch, &key)) return key_event(0, 0, ch, extra);
  uint8_t c = ch;
  // With Ctrl held a letter's character is its control code.
  if ((extra & (kConLeftCtrl | kConRightCtrl)) && key.vk >= 'A' && key.vk <= 'Z') {
    c = static_cast<uint8_t>(key.vk - 'A' + 1);
  }
  return key_event(key.scan, key.vk, c, extra | (key.shift ? kConShift : 0));
}

void key_decode_reset(KeyDecoder& d, bool timed) {
  d = KeyDecoder{};
  d.timed = timed;
}

bool key_decode_pending(const KeyDecoder& d) { return d.len > 0 || d.utf8_len > 0; }

int key_decode_byte(KeyDecoder& d, uint8_t byte, ConInputEvent* out) {
  if (d.len == 0) {
    if (byte == kEsc) {
      d.utf8_len = 0;
      d.after_cr = false;
      d.seq[0] = byte;
      d.len = 1;
      return 0;
    }
    return plain_byte(d, byte, 0, out);
  }
  if (d.len == 1) {
    if (byte == '[' || byte == 'O') {
      d.seq[d.len++] = byte;
      return 0;
    }
    close_sequence(d);
    if (d.timed && byte != kEsc) return plain_byte(d, byte, kConLeftAlt, out);
    // Untimed, or ESC ESC: the first ESC is the Esc key (timed: Alt+Esc).
    if (d.timed) {
      out[0] = key_char_event(27, kConLeftAlt);
      return 1;
    }
    out[0] = key_char_event(27, 0);
    return 1 + key_decode_byte(d, byte, out + 1);
  }
  bool csi = d.seq[1] == '[';
  // CSI [ x: the Linux console's function keys; the byte is the final.
  bool linux_fkey = csi && d.len == 3 && d.seq[2] == '[';
  if (csi && d.len == 2 && byte == '[') {
    d.seq[d.len++] = byte;
    return 0;
  }
  if (!linux_fkey && byte >= 0x20 && byte <= 0x3F) {  // parameter / intermediate
    if (d.len < kKeySeqMax - 1) {
      d.seq[d.len++] = byte;
    } else {
      d.overlong = true;
    }
    return 0;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    d.seq[d.len++] = byte;
    int n = 0;
    if (!d.overlong) n = csi ? finish_csi(d, out) : finish_ss3(d, out);
    close_sequence(d);
    return n;
  }
  // A byte that cannot belong to a sequence: the sequence is dropped and
  // the byte counts on its own.
  close_sequence(d);
  return key_decode_byte(d, byte, out);
}

int key_decode_flush(KeyDecoder& d, ConInputEvent* out) {
  int n = 0;
  d.utf8_len = 0;
  if (d.len == 1) {
    out[n++] = key_char_event(27, 0);
  } else if (d.len == 2) {
    uint8_t second = d.seq[1];
    if (d.timed) {
      out[n++] = key_char_event(second, kConLeftAlt);
    } else {
      out[n++] = key_char_event(27, 0);
      out[n++] = key_char_event(second, 0);
    }
  }
  close_sequence(d);
  return n;
}
