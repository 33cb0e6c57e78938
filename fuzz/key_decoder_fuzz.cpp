// The key decoder on any byte stream, timed (a terminal, flushed where the
// short wait would pass) or untimed (a pipe or file): never more events than
// the room it promises, only key events with a code-page character and a
// known state, the sequence buffer never overrun, nothing pending after the
// final flush.
//
// Input: byte 0: bit 0 timed; bits 1-7 the flush period (0 none: only at
// the end); the rest are the bytes typed.
#include "fuzz/fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

void check_events(const ConInputEvent* events, int n) {
  FUZZ_CHECK(n >= 0 && n <= kKeyDecodeMaxEvents);
  const uint32_t known = kConLeftAlt | kConLeftCtrl | kConShift | kConEnhancedKey | kConRightAlt |
                         kConRightCtrl | kConNumLock | kConScrollLock | kConCapsLock;
  for (int i = 0; i < n; ++i) {
    FUZZ_CHECK(events[i].kind == kConKeyEvent);
    FUZZ_CHECK((events[i].key.control_state & ~known) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool timed = (data[0] & 1) != 0;
  const int period = data[0] >> 1;
  KeyDecoder d;
  key_decode_reset(d, timed);
  for (size_t i = 1; i < size; ++i) {
    ConInputEvent events[kKeyDecodeMaxEvents];
    int n = key_decode_byte(d, data[i], events);
    check_events(events, n);
    FUZZ_CHECK(d.len >= 0 && d.len <= kKeySeqMax);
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
  return 0;
}
