// The key decoder on any byte stream, timed (a terminal, flushed where the
// short wait would pass) or untimed (a pipe or file): never more events than
// the room it promises, only key events with a code-page character and a
// known state, a code point only for a character beyond ASCII (with its code
// page byte or none), the sequence and UTF-8 buffers never overrun, nothing
// pending after the final flush. Typed text that is valid UTF-8 (printable,
// no escape) gives exactly one key per character, with its code point.
//
// Input: byte 0: bit 0 timed; bits 1-7 the flush period (0 none: only at
// the end); the rest are the bytes typed.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/code_page.h"
#include "platform/key_decoder.h"
#include "platform/utf8.h"

namespace {

std::vector<ConInputEvent> all_events;

void check_events(const ConInputEvent* events, int n) {
  FUZZ_CHECK(n >= 0 && n <= kKeyDecodeMaxEvents);
  const uint32_t known = kConLeftAlt | kConLeftCtrl | kConShift | kConEnhancedKey | kConRightAlt |
                         kConRightCtrl | kConNumLock | kConScrollLock | kConCapsLock;
  for (int i = 0; i < n; ++i) {
    const ConKeyEvent& k = events[i].key;
    FUZZ_CHECK(events[i].kind == kConKeyEvent);
    FUZZ_CHECK((k.control_state & ~known) == 0);
    if (k.code_point != 0) {
      FUZZ_CHECK(k.code_point >= 0x80 && k.code_point <= 0x10FFFF);
      FUZZ_CHECK(k.code_point < 0xD800 || k.code_point > 0xDFFF);
      const int byte = cp437_from_unicode(k.code_point);
      FUZZ_CHECK(k.character == (byte < 0 ? 0 : byte));
    }
    all_events.push_back(events[i]);
  }
}

// The typed bytes as printable UTF-8 text: no control byte, no escape.
bool printable_utf8(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x20 || data[i] == 0x7F) return false;
  }
  std::vector<char> text(data, data + size);
  text.push_back(0);
  return utf8_valid(text.data());
}

// One key per character of printable UTF-8 text, in order.
void check_text_keys(const uint8_t* data, size_t size) {
  size_t k = 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    uint32_t cp = 0;
    const int n = utf8_decode(p, static_cast<int>(end - p), &cp);
    FUZZ_CHECK(n > 0 && k < all_events.size());
    const ConKeyEvent& key = all_events[k++].key;
    if (cp < 0x80) {
      FUZZ_CHECK(key.code_point == 0 && key.character == cp);
    } else {
      FUZZ_CHECK(key.code_point == cp);
    }
    p += n;
  }
  FUZZ_CHECK(k == all_events.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool timed = (data[0] & 1) != 0;
  const int period = data[0] >> 1;
  KeyDecoder d;
  key_decode_reset(d, timed);
  all_events.clear();
  for (size_t i = 1; i < size; ++i) {
    ConInputEvent events[kKeyDecodeMaxEvents];
    int n = key_decode_byte(d, data[i], events);
    check_events(events, n);
    FUZZ_CHECK(d.len >= 0 && d.len <= kKeySeqMax);
    FUZZ_CHECK(d.utf8_len >= 0 && d.utf8_len < kUtf8MaxBytes);
    if (period != 0 && i % static_cast<size_t>(period) == 0) {
      n = key_decode_flush(d, events);
      check_events(events, n);
      FUZZ_CHECK(!key_decode_pending(d));
    }
    // Every byte has a key event of its own (Delete 0x7F is Backspace 8).
    ConInputEvent one = key_char_event(data[i], 0);
    FUZZ_CHECK(one.kind == kConKeyEvent && one.key.key_down);
    FUZZ_CHECK(one.key.character == (data[i] == 0x7F ? 8 : data[i]));
  }
  ConInputEvent events[kKeyDecodeMaxEvents];
  int n = key_decode_flush(d, events);
  check_events(events, n);
  FUZZ_CHECK(!key_decode_pending(d));
  if (period == 0 && printable_utf8(data + 1, size - 1)) check_text_keys(data + 1, size - 1);
  return 0;
}
