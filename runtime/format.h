// The system's own formatter and the number-to-digits conversions: the
// interface. Its arguments are runtime/format_args.h; how it reads and runs
// a format is told in runtime/format.cpp, and how a TXT format is read and
// checked as the code is compiled in runtime/format_compiled.h. Printing and
// the diagnostic outlets that build on it are runtime/print.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/format_args.h"
#include "runtime/format_compiled.h"

// Formats into dst, which holds cap bytes; output beyond cap - 1 bytes is cut
// (never overrun), and a cut splits no character of a text read as UTF-8
// (platform/utf8.h). The width of a "%s" field counts the screen cells of
// its text, so that padded texts line up on the screen whatever their
// bytes. Returns the length of the output text (bytes before its NUL,
// counted from dst).
int fmt_text_v(char* dst, size_t cap, const char* format, FmtArgs args);

template <class... A>
int fmt_text_n(char* dst, size_t cap, const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return fmt_text_v(dst, cap, format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// A TXT format: checked against its arguments as the call is compiled, and
// run as a compiled format (runtime/format_compiled.h). The same text as
// the general way gives.
template <class Source, class... A>
[[gnu::always_inline]] inline int fmt_text_n(char* dst, size_t cap, stored::Text<Source> format,
                                             const A&... a) {
  static_assert(fmt_engine::format_check<stored::Text<Source>, A...>());
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return fmt_engine::compiled_format_run<Source>(dst, cap, format.form, items);
}
// For arrays the capacity is the array's size.
template <size_t N, class F, class... A>
[[gnu::always_inline]] inline int fmt_text(char (&dst)[N], const F& format, const A&... a) {
  return fmt_text_n(dst, N, format, a...);
}

// The digits of the directives %b, %x (upper case), %u and %i (no width,
// sign of negative values only) with their NUL; each gives the number of
// characters before the NUL.
int num_to_bin(uint64_t v, char* dst);
int num_to_hex(uint64_t v, char* dst);
int num_to_udec(uint64_t v, char* dst);
int num_to_dec(int64_t v, char* dst);
