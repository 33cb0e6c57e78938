// Stored texts: every text constant of the program is masked at compile time
// and placed in one writable section ("lstext"). text_unmask() turns a stored
// text into its plain form in place the first time it is touched, and only
// when the pointer lies inside that section, so that texts read from files or
// typed at the keyboard are never altered. A damaged stored text stops the
// program (text_strict) through the stop that the crash reporter installs.
//
// The mechanism sits in the platform layer, beside the section bounds of
// each system (the linker's on ELF, platform/win32/text_section.cpp on
// Windows), so that the back ends can hold stored texts too; it needs
// nothing above the platform. runtime/text.h builds the text operations on
// it.
//
// Layout of a stored text: byte 0 is a marker 0x80..0x9F whose low five bits
// are a check value over the payload; bytes 1..n are the masked characters
// (never zero); byte n+1 is NUL. After unmasking, bytes 0..n-1 hold the plain
// characters and byte n is NUL.
//
// Use:  TXT("some text")  -> the stored form, a char* (plain after first use).
#pragma once

#include <cstddef>
#include <cstdint>

namespace stored {

// The constants of the masking scheme: one place for the producer (compile
// time) and the consumer (text_unmask).
inline constexpr uint16_t kSeed = 0x5A3C;
inline constexpr uint16_t kMultiplier = 25173;
inline constexpr uint16_t kAddend = 13849;
inline constexpr unsigned kModulus = 251;

constexpr uint16_t next_state(uint16_t state) {
  return static_cast<uint16_t>(state * kMultiplier + kAddend);
}

// Five-bit check value over the stored payload bytes.
constexpr unsigned check_value(const unsigned char* payload, size_t n) {
  unsigned sum = 0x11;
  for (size_t i = 0; i < n; ++i) sum = (sum * 31 + payload[i]) & 0xFFFF;
  return (sum ^ (sum >> 5) ^ (sum >> 10)) & 31;
}

template <size_t N>
struct Literal {
  char chars[N];
  consteval Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};

// N is the literal's size with its NUL; the stored form needs N + 1 bytes.
template <size_t N>
struct Form {
  char bytes[N + 1];
};

template <Literal L>
consteval auto make_form() {
  constexpr size_t N = sizeof(L.chars);
  Form<N> f{};
  static_assert(N >= 2, "the empty text is held plain: use \"\"");
  static_assert(!(static_cast<unsigned char>(L.chars[0]) >= 0x80 &&
                  static_cast<unsigned char>(L.chars[0]) <= 0x9F),
                "a stored text must not begin with a marker-range byte");
  uint16_t state = kSeed;
  unsigned char payload[N]{};
  for (size_t i = 0; i + 1 < N; ++i) {
    state = next_state(state);
    unsigned r = state % kModulus;
    unsigned p = static_cast<unsigned char>(L.chars[i]);
    unsigned s = (p + r) & 0xFF;
    if (s == 0) s = r;
    payload[i] = static_cast<unsigned char>(s);
  }
  f.bytes[0] = static_cast<char>(0x80 + check_value(payload, N - 1));
  for (size_t i = 0; i + 1 < N; ++i) f.bytes[i + 1] = static_cast<char>(payload[i]);
  f.bytes[N] = 0;
  return f;
}

}  // namespace stored

// Bounds of the stored-text section: on ELF set by the linker; on Windows,
// where the texts go into the grouped section "lstext$m" (the build sets
// LISTSYNC_TEXT_SECTION), two markers of the platform layer.
extern "C" char __start_lstext[];
extern "C" char __stop_lstext[];

namespace stored {

inline bool in_section(const void* p) {
  const char* c = static_cast<const char*>(p);
  return c >= __start_lstext && c < __stop_lstext;
}

// Stops the program when a stored text has landed outside its section, which
// happens only when TXT is used where the compiler cannot honour the section
// (GCC drops it inside function templates): a build fault, caught at its
// first use.
[[noreturn]] void misplaced(const char* payload);

inline char* checked(char* p) {
  if (!in_section(p)) misplaced(p);
  return p;
}

}  // namespace stored

// ---- unmasking -----------------------------------------------------------------
// On at start: a damaged stored text stops the program (through the crash
// reporter); off: it is left as it is.
extern bool text_strict;
// Makes a stored text plain in place (only inside the stored-text section)
// and returns it. Any other text is returned unchanged.
// Every text argument passes through here, so the common case is decided
// inline: only a text whose first byte is a marker (0x80..0x9F) can be a
// stored form still masked; text_unmask_marked does the rest of the test.
const char* text_unmask_marked(const char* t);
inline const char* text_unmask(const char* t) {
  if (reinterpret_cast<uintptr_t>(t) < 256) return t;
  unsigned char first = static_cast<unsigned char>(*t);
  if (first < 0x80 || first > 0x9F) return t;
  return text_unmask_marked(t);
}
inline char* text_unmask(char* t) {
  return const_cast<char*>(text_unmask(static_cast<const char*>(t)));
}
// The stop for a damaged stored text while text_strict is on. The crash
// reporter installs its handler; without one the process ends with code 1.
using DamagedTextStop = void (*)(const char* text);
void text_set_damaged_stop(DamagedTextStop stop);
// The exception code raised for a damaged stored text.
inline constexpr uint32_t kDamagedTextCode = 0xE0000100;

// ---- the text macro ----------------------------------------------------------------
namespace stored {

// What TXT gives: the address of the stored form, which converts to char*
// wherever a text is taken, and in its type the source of the literal, so
// that code that reads a stored text's structure as it is compiled (the
// formatter's compiled formats, runtime/format_compiled.h) can reach it.
// Source is a class of the TXT expansion whose consteval text() gives the
// literal: it is read only in constant evaluation, so that neither the
// program nor its debugging information holds the plain text. (A literal as
// a template argument would stand plain in the debugging information.)
template <class Source>
struct Text {
  using source = Source;
  char* form;
  [[gnu::always_inline]] constexpr operator char*() const { return form; }
};

}  // namespace stored

// TXT is used in ordinary (non-template, non-inline) functions of .cpp files
// only: GCC drops the section inside templates, and refuses to mix inline and
// ordinary uses in one file. Two TXT texts are of two types: a choice
// between them names the type it gives (const char*).
#define TXT(lit)                                                                  \
  ([]() {                                                                         \
    struct Source {                                                               \
      static consteval auto text() { return ::stored::Literal{lit}; }             \
    };                                                                            \
    __attribute__((section(LISTSYNC_TEXT_SECTION), used)) static constinit auto form_ = \
        ::stored::make_form<lit>();                                               \
    return ::stored::Text<Source>{::stored::checked(form_.bytes)};                \
  }())
