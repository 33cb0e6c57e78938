// Texts: NUL-terminated byte strings in the console code page (code page
// 437). Every buffer that receives a text is sized by its owner; these
// operations do not check the room in a destination.
//
// Stored texts (TXT and text_unmask, platform/stored_text.h) are made plain
// in place the first time an operation touches them. An argument marked
// TextArg also accepts a number below 256 that stands for the one-character
// text of that code (0 for the empty text).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/stored_text.h"

// A text or a one-character code. Literal 0 and small ints select the code
// form; pointers the text form.
struct TextArg {
  uintptr_t value;
  TextArg(const char* text) : value(reinterpret_cast<uintptr_t>(text)) {}
  template <class Source>
  TextArg(stored::Text<Source> text) : value(reinterpret_cast<uintptr_t>(text.form)) {}
  TextArg(int code) : value(static_cast<uintptr_t>(code & 0xFF)) {}
  TextArg(char code) : value(static_cast<unsigned char>(code)) {}
  bool is_code() const { return value < 256; }
  const char* text() const { return reinterpret_cast<const char*>(value); }
};

// Two-byte buffer that holds the text form of a TextArg.
struct TextArgBuf {
  char bytes[2];
};

// The text of a TextArg: codes are written into buf; texts are unmasked.
inline const char* text_arg(TextArg arg, TextArgBuf& buf) {
  if (arg.is_code()) {
    buf.bytes[0] = static_cast<char>(arg.value);
    buf.bytes[1] = 0;
    return buf.bytes;
  }
  return text_unmask(arg.text());
}

// ---- classification ---------------------------------------------------------
enum CharClass : uint8_t {
  kUpper = 0x01,
  kLower = 0x02,
  kDigit = 0x04,
  kSpace = 0x08,
  kPunct = 0x10,
  kControl = 0x20,
  kBlank = 0x40,
  kHexDigit = 0x80,
};
extern const uint8_t char_class[256];
inline bool is_class(unsigned char c, uint8_t mask) { return (char_class[c] & mask) != 0; }
inline bool is_upper(unsigned char c) { return is_class(c, kUpper); }
inline bool is_lower(unsigned char c) { return is_class(c, kLower); }
inline bool is_digit(unsigned char c) { return is_class(c, kDigit); }
inline bool is_space(unsigned char c) { return is_class(c, kSpace); }
inline bool is_hex_digit(unsigned char c) { return is_class(c, kHexDigit); }
inline bool is_letter(unsigned char c) { return is_class(c, kUpper | kLower); }
inline bool is_alnum(unsigned char c) { return is_class(c, kUpper | kLower | kDigit); }
inline bool is_printable(unsigned char c) {
  return is_class(c, kUpper | kLower | kDigit | kPunct | kBlank);
}

// ---- text operations --------------------------------------------------------
int text_len(const char* t);
void text_copy(char* dst, TextArg src);
void text_copy_n(char* dst, const char* src, int n);  // at most n chars + NUL
void text_append(char* dst, TextArg src);
int text_compare(const char* a, const char* b);           // -1, 0, 1
int text_compare_n(const char* a, const char* b, int n);  // n <= 1: first char
// Position of the first occurrence, or null. An empty pattern is never found.
char* text_find(const char* t, TextArg pattern);
char* text_find_within(const char* t, TextArg pattern, int n);
int text_count(const char* t, TextArg pattern);
int text_replace_all(char* t, TextArg find, TextArg replacement);
void text_insert(char* pos, TextArg insertion);
void text_upper(char* t);
void text_trim_left(char* t);
void text_trim_right(char* t);
char* text_skip_blanks(const char* t);
char* text_next_word(const char* t);  // null at the end of the text
char* text_word_end(const char* pos);
int text_word_count(const char* t);
int text_word(const char* t, int k, char* dst);  // 0, or 1 when fewer words

// ---- byte arrays ------------------------------------------------------------
inline void bits_put(uint8_t* bits, uint32_t index, int on) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (index & 7));
  if (on) {
    bits[index >> 3] |= mask;
  } else {
    bits[index >> 3] &= static_cast<uint8_t>(~mask);
  }
}
inline bool bits_get(const uint8_t* bits, uint32_t index) {
  return (bits[index >> 3] & (0x80u >> (index & 7))) != 0;
}
void mem_fill(void* buffer, int n, int byte_value);
void mem_move(const void* src, void* dst, int n);

// ---- scratch ring -----------------------------------------------------------
inline constexpr int kScratchRingSize = 100000;
char* scratch_alloc(int n);
void scratch_reset_for_test(int position);  // test seam: sets the position
int scratch_position_for_test();

// ---- command line -----------------------------------------------------------
// Each output may be null (not wanted). dir and name hold 260 bytes; tail
// holds 32,768 bytes.
void cmdline_split(char* dir, char* name, char* tail);
// The same for a given command line (cmdline_split passes os_command_line()).
void cmdline_split_line(const char* line, char* dir, char* name, char* tail);
