/*
 * Checks the key decoder by feeding it byte strings and comparing the key events that come out,
 * then checks the code page conversions it relies on. Table cases pass through decode, which
 * collects a reduced form of the events, and show, which turns actual and expected lists into text
 * for comparison. Each case starts from a freshly reset decoder, so no held bytes leak from one
 * row to the next. Separate tests cover what the table leaves out: the pending state between bytes
 * and the virtual keys.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"

namespace {

// State bits for the expected values, combined with |: Ctrl+End is E | C, because End belongs to
// the enhanced cursor block.
constexpr uint32_t S = kConShift;
constexpr uint32_t C = kConLeftCtrl;
constexpr uint32_t A = kConLeftAlt;
constexpr uint32_t E = kConEnhancedKey;

// The parts of a key event that the table compares. The virtual key is left out here and has its
// own test.
struct Key {
  int scan;
  int ch;
  uint32_t state;
  uint32_t cp = 0;  // the code point of a character beyond ASCII
};

// Runs bytes through a decoder and flushes it at the end, as the back ends
// do when nothing more comes.
std::vector<Key> decode(const std::string& bytes, bool timed) {
  // The decoder has no member initialisers, so its lengths and flags are indeterminate until the
  // reset.
  KeyDecoder d;
  key_decode_reset(d, timed);
  std::vector<Key> keys;
  ConInputEvent out[kKeyDecodeMaxEvents];
  // Copies the events at once, because the next call writes to the same out array from its start.
  auto take = [&](int n) {
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].kind, kConKeyEvent);
      EXPECT_TRUE(out[i].key.key_down);
      keys.push_back(Key{out[i].key.scan_code, out[i].key.character, out[i].key.control_state,
                         out[i].key.code_point});
    }
  };
  for (char b : bytes) take(key_decode_byte(d, static_cast<uint8_t>(b), out));
  // The flush is what yields a lone Esc: the byte 0x1B returns no event and is only held. For ESC
  // [ 1 ; four bytes are held, and the flush drops them without an event.
  take(key_decode_flush(d, out));
  EXPECT_FALSE(key_decode_pending(d));
  return keys;
}

// An empty list gives an empty string, which is how a swallowed sequence compares equal to {}. The
// key {30, 'a', 0} becomes "(30,97,0)".
std::string show(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    s += "(" + std::to_string(k.scan) + "," + std::to_string(k.ch) + "," + std::to_string(k.state);
    // The code point is printed in decimal despite the prefix: 0xE9 shows as U+233.
    if (k.cp != 0) s += ",U+" + std::to_string(k.cp);
    s += ")";
  }
  return s;
}

// The input is a std::string because it carries its own length: the NUL case would be empty if
// built from a plain literal.
struct DecodeCase {
  const char* name;
  std::string bytes;
  bool timed;
  std::vector<Key> keys;
};

// Literals such as "\x1b" "a" are split because a hex escape swallows every hex digit after it. As
// a worked row, ESC [ 20;5 ~ gives parameters 20 and 5: the scan code is 64 + 20 - 17 = 67 (F9),
// and 5 - 1 = 4 is the Ctrl bit.
const DecodeCase kCases[] = {
    {"letter", "a", true, {{30, 'a', 0}}},
    {"capital takes Shift", "A", true, {{30, 'A', S}}},
    {"digit row shifted", "!", true, {{2, '!', S}}},
    {"space", " ", true, {{57, ' ', 0}}},
    {"Enter is CR", "\r", true, {{28, 13, 0}}},
    {"Tab", "\t", true, {{15, 9, 0}}},
    {"Backspace DEL", "\x7f", true, {{14, 8, 0}}},
    {"Backspace BS", "\x08", true, {{14, 8, 0}}},
    {"lone Esc after the wait", "\x1b", true, {{1, 27, 0}}},
    {"Ctrl+A", "\x01", true, {{30, 1, C}}},
    {"Ctrl+2 is NUL", std::string("\0", 1), true, {{3, 0, C}}},
    {"Ctrl+backslash", "\x1c", true, {{43, 0x1c, C}}},
    {"Alt+a", "\x1b" "a", true, {{30, 'a', A}}},
    {"Alt+Shift+A", "\x1b" "A", true, {{30, 'A', A | S}}},
    {"Alt+Esc", "\x1b\x1b", true, {{1, 27, A}}},
    {"Alt+[ after the wait", "\x1b[", true, {{26, '[', A}}},
    {"Up", "\x1b[A", true, {{72, 0, E}}},
    {"Up in application mode", "\x1bOA", true, {{72, 0, E}}},
    {"Left", "\x1b[D", true, {{75, 0, E}}},
    {"Shift+Up", "\x1b[1;2A", true, {{72, 0, E | S}}},
    {"Ctrl+End", "\x1b[1;5F", true, {{79, 0, E | C}}},
    {"Home tmux", "\x1b[1~", true, {{71, 0, E}}},
    {"Home CSI H", "\x1b[H", true, {{71, 0, E}}},
    {"Home rxvt", "\x1b[7~", true, {{71, 0, E}}},
    {"End tmux", "\x1b[4~", true, {{79, 0, E}}},
    {"End SS3", "\x1bOF", true, {{79, 0, E}}},
    {"Insert", "\x1b[2~", true, {{82, 0, E}}},
    {"Delete", "\x1b[3~", true, {{83, 0, E}}},
    {"Ctrl+Delete", "\x1b[3;5~", true, {{83, 0, E | C}}},
    {"Page Up", "\x1b[5~", true, {{73, 0, E}}},
    {"Ctrl+Page Down", "\x1b[6;5~", true, {{81, 0, E | C}}},
    {"F1 SS3", "\x1bOP", true, {{59, 0, 0}}},
    {"F1 vt220", "\x1b[11~", true, {{59, 0, 0}}},
    {"F1 Linux console", "\x1b[[A", true, {{59, 0, 0}}},
    {"F5 Linux console", "\x1b[[E", true, {{63, 0, 0}}},
    {"Shift+F1", "\x1b[1;2P", true, {{59, 0, S}}},
    {"F4", "\x1bOS", true, {{62, 0, 0}}},
    {"F5", "\x1b[15~", true, {{63, 0, 0}}},
    {"F9", "\x1b[20~", true, {{67, 0, 0}}},
    {"Shift+F9", "\x1b[20;2~", true, {{67, 0, S}}},
    {"Ctrl+F9", "\x1b[20;5~", true, {{67, 0, C}}},
    {"Alt+F9", "\x1b[20;3~", true, {{67, 0, A}}},
    {"F10", "\x1b[21~", true, {{68, 0, 0}}},
    {"F11", "\x1b[23~", true, {{87, 0, 0}}},
    {"Alt+F12", "\x1b[24;3~", true, {{88, 0, A}}},
    {"Shift+Tab", "\x1b[Z", true, {{15, 9, S}}},
    {"keypad 5", "\x1b[E", true, {{76, 0, 0}}},
    {"Ctrl+Tab modifyOtherKeys", "\x1b[27;5;9~", true, {{15, 9, C}}},
    {"Ctrl+1 modifyOtherKeys", "\x1b[27;5;49~", true, {{2, '1', C}}},
    {"Ctrl+a CSI u", "\x1b[97;5u", true, {{30, 1, C}}},
    {"unknown sequence swallowed", "\x1b[?1;2cx", true, {{45, 'x', 0}}},
    {"unknown tilde code swallowed", "\x1b[99~y", true, {{21, 'y', 0}}},
    {"sequence broken by a control byte", "\x1b[1\r", true, {{28, 13, 0}}},
    {"unfinished sequence dropped", "\x1b[1;", true, {}},
    {"overlong sequence swallowed whole",
     "\x1b[" + std::string(100, '1') + "~z", true, {{44, 'z', 0}}},
    // Typed UTF-8: one key per character, with its code point and its code
    // page byte where code page 437 has one.
    {"UTF-8 two bytes", "\xc3\xa9", true, {{0, 0x82, 0, 0xE9}}},
    {"UTF-8 three bytes, line drawing", "\xe2\x94\x80", true, {{0, 196, 0, 0x2500}}},
    {"UTF-8 without a code page byte", "\xe2\x82\xac" "b", true, {{0, 0, 0, 0x20AC}, {48, 'b', 0}}},
    {"UTF-8 four bytes", "\xf0\x9f\x98\x80", true, {{0, 0, 0, 0x1F600}}},
    {"UTF-8 from a pipe", "\xc3\xbc\r", false, {{0, 0x81, 0, 0xFC}, {28, 13, 0}}},
    {"broken UTF-8 dropped", "\xc3" "b", true, {{48, 'b', 0}}},
    {"broken UTF-8 then a character", "\xe4\xb8\xc3\xa4", true, {{0, 0x84, 0, 0xE4}}},
    {"overlong form: bytes as they are", "\xc0\xaf", true, {{0, 0xC0, 0}, {0, 0xAF, 0}}},
    {"surrogate: dropped, then the bytes", "\xed\xa0\x80", true, {{0, 0xA0, 0}, {0, 0x80, 0}}},
    {"unfinished UTF-8 at the end dropped", "a\xe4\xb8", true, {{30, 'a', 0}}},
    {"Alt+e acute", "\x1b\xc3\xa9", true, {{0, 0x82, A, 0xE9}}},
    {"raw code page byte kept", "\x82", true, {{0, 0x82, 0}}},
    {"Latin-1 byte from a pipe kept", "\xfc", false, {{0, 0xFC, 0}}},
    {"CSI u with a code point", "\x1b[252u", true, {{0, 0x81, 0, 0xFC}}},
    {"modifyOtherKeys with a code point", "\x1b[27;1;8364~", true, {{0, 0, 0, 0x20AC}}},
    {"CSI u with a surrogate", "\x1b[55296u", true, {}},
    {"LF is Ctrl+J on a terminal", "\n", true, {{36, 10, C}}},
    // Untimed (pipe or file) input.
    {"pipe: Esc then letter", "\x1b" "a", false, {{1, 27, 0}, {30, 'a', 0}}},
    {"pipe: Esc Esc", "\x1b\x1b", false, {{1, 27, 0}, {1, 27, 0}}},
    {"pipe: Esc at the end", "q\x1b", false, {{16, 'q', 0}, {1, 27, 0}}},
    {"pipe: sequence", "\x1b[B", false, {{80, 0, E}}},
    {"pipe: Esc [ at the end", "\x1b[", false, {{1, 27, 0}, {26, '[', 0}}},
    {"pipe: LF is Enter", "y\n", false, {{21, 'y', 0}, {28, 13, 0}}},
    {"pipe: CR LF is one Enter", "\r\n\r\n", false, {{28, 13, 0}, {28, 13, 0}}},
};

TEST(KeyDecoder, Table) {
  for (const DecodeCase& c : kCases) {
    // Names the row in a failure message; since the check does not abort, the remaining rows still
    // run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(decode(c.bytes, c.timed)), show(c.keys));
  }
}

TEST(KeyDecoder, PendingWhileASequenceIsOpen) {
  KeyDecoder d;
  key_decode_reset(d, true);
  ConInputEvent out[kKeyDecodeMaxEvents];
  EXPECT_EQ(key_decode_byte(d, 0x1b, out), 0);
  EXPECT_TRUE(key_decode_pending(d));
  EXPECT_EQ(key_decode_byte(d, '[', out), 0);
  EXPECT_TRUE(key_decode_pending(d));
  // Must be an ASSERT: out[0] is filled only when an event is returned, and the next lines read
  // it.
  ASSERT_EQ(key_decode_byte(d, 'C', out), 1);
  EXPECT_EQ(out[0].key.scan_code, 77);
  EXPECT_EQ(out[0].key.virtual_key, 0x27);
  EXPECT_FALSE(key_decode_pending(d));
  // A UTF-8 lead byte is held apart from the escape sequence, so pending has to look at both
  // lengths.
  EXPECT_EQ(key_decode_byte(d, 0xc3, out), 0);
  EXPECT_TRUE(key_decode_pending(d));
}

TEST(KeyDecoder, VirtualKeys) {
  struct Row {
    uint8_t ch;
    uint16_t vk;
  };
  // The virtual key names the physical key, not the character. '&' is at index 6 of the shifted
  // digit row, where the plain character is '7', so both report '7'.
  const Row rows[] = {{'a', 'A'}, {'Z', 'Z'}, {'7', '7'}, {'&', '7'}, {';', 0xBA}, {'/', 0xBF},
                      {' ', 0x20}, {13, 0x0D}, {27, 0x1B}, {8, 0x08}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ch);
    EXPECT_EQ(key_char_event(r.ch, 0).key.virtual_key, r.vk);
  }
}

TEST(CodePage, GlyphsAsUtf8) {
  struct Row {
    uint8_t byte;
    const char* utf8;
  };
  // Bytes 1 and 127 are expected as their code page pictures, not as control characters, and 0 as
  // a blank.
  const Row rows[] = {{'A', "A"},          {0, " "},           {196, "\xe2\x94\x80"},
                      {177, "\xe2\x96\x92"}, {0x82, "\xc3\xa9"}, {1, "\xe2\x98\xba"},
                      {127, "\xe2\x8c\x82"}, {255, "\xc2\xa0"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.byte);
    char buf[4];
    int n = cp437_glyph_utf8(r.byte, buf);
    // Built from the returned length, so buf needs no room for a terminator.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), r.utf8);
  }
}

// Coming back to the same byte also shows that no two high bytes share a glyph.
TEST(CodePage, EveryHighByteRoundTrips) {
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<uint8_t>(b))), b);
  }
  // The reverse lookup refuses ASCII; the decoder handles code points below 0x80 before it asks.
  EXPECT_EQ(cp437_from_unicode('A'), -1);
  // The decoder turns this -1 into character 0 and keeps the code point, as the table's three-byte
  // row without a code page byte expects.
  EXPECT_EQ(cp437_from_unicode(0x20AC), -1);
}

}  // namespace
