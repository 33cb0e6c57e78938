// Stored texts: every text constant of the program is masked at compile time
// and placed in one writable section ("lstext"). text_unmask() turns a stored
// text into its plain form in place the first time it is touched, and only
// when the pointer lies inside that section, so that texts read from files or
// typed at the keyboard are never altered.
//
// Layout of a stored text: byte 0 is a marker 0x80..0x9F whose low five bits
// are a check value over the payload; bytes 1..n are the masked characters
// (never zero); byte n+1 is NUL. After unmasking, bytes 0..n-1 hold the plain
// characters and byte n is NUL.
//
// Use:  TXT("some text")  -> char* to the stored form (plain after first use).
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

// TXT is used in ordinary (non-template, non-inline) functions of .cpp files
// only: GCC drops the section inside templates, and refuses to mix inline and
// ordinary uses in one file.
#define TXT(lit)                                                                  \
  ([]() -> char* {                                                                \
    __attribute__((section(LISTSYNC_TEXT_SECTION), used)) static constinit auto form_ = \
        ::stored::make_form<lit>();                                               \
    return ::stored::checked(form_.bytes);                                        \
  }())
