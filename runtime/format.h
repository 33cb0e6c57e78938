// The system's own formatter, printing with CR LF line ends, and the
// diagnostic outlets.
//
// Arguments are typed 64-bit slots (no C varargs): number directives without
// '~' use the low 32 bits of a slot, with '~' all 64; "%s" takes a TextArg;
// addresses print with "%~x".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "runtime/text.h"

struct FmtArg {
  uint64_t value;
  FmtArg(int v) : value(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
  FmtArg(unsigned v) : value(v) {}
  FmtArg(long v) : value(static_cast<uint64_t>(v)) {}
  FmtArg(unsigned long v) : value(v) {}
  FmtArg(long long v) : value(static_cast<uint64_t>(v)) {}
  FmtArg(unsigned long long v) : value(v) {}
  FmtArg(short v) : value(static_cast<uint64_t>(static_cast<int64_t>(v))) {}
  FmtArg(unsigned short v) : value(v) {}
  FmtArg(unsigned char v) : value(v) {}
  FmtArg(char v) : value(static_cast<unsigned char>(v)) {}
  FmtArg(bool v) : value(v ? 1 : 0) {}
  FmtArg(const char* p) : value(reinterpret_cast<uintptr_t>(p)) {}
  FmtArg(const void* p) : value(reinterpret_cast<uintptr_t>(p)) {}
  FmtArg(TextArg t) : value(t.value) {}
};

struct FmtArgs {
  const FmtArg* items;
  int count;  // a directive past the last argument reads 0
};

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
// For arrays the capacity is the array's size.
template <size_t N, class... A>
int fmt_text(char (&dst)[N], const char* format, const A&... a) {
  return fmt_text_n(dst, N, format, a...);
}

// The digits of the directives %b, %x (upper case), %u and %i (no width,
// sign of negative values only) with their NUL; each gives the number of
// characters before the NUL.
int num_to_bin(uint64_t v, char* dst);
int num_to_hex(uint64_t v, char* dst);
int num_to_udec(uint64_t v, char* dst);
int num_to_dec(int64_t v, char* dst);

// ---- standard handles and printing ------------------------------------------
extern Handle std_in;
extern Handle std_out;
extern Handle std_err;
extern bool out_err_differ;
void std_handles_init();

// Writes n bytes; a short write ends the process through fatal_report (once),
// except on a standard channel whose reader has gone (a broken pipe) and on
// the error channel whatever its failure, where the bytes are dropped; a
// short write while a way out runs the exit hooks is told on the error
// channel and ends nothing. A null handle shows a warning box and returns 0.
size_t handle_write(Handle h, const void* data, size_t n);
int print_text(Handle h, TextArg text);  // LF becomes CR LF; 0, or 1 if short
// The text and a line break: the bytes of print_text(h, text) followed by
// print_text(h, '\n'), in one write for a line of up to 4,094 bytes (a line
// reaches the file whole, with one system call). 0, or 1 if short.
int print_line(Handle h, TextArg text);
int print_fmt_v(Handle h, const char* format, FmtArgs args);
template <class... A>
int print_fmt(Handle h, const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return print_fmt_v(h, format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
int print_both(TextArg text);  // std_out, and std_err when out_err_differ
int print_both_fmt_v(const char* format, FmtArgs args);
template <class... A>
int print_both_fmt(const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return print_both_fmt_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}

// ---- HandleNames ------------------------------------------------------------
inline constexpr int kHandleNameSlots = 100;
inline constexpr int kHandleNameMax = 261;
void handle_name_set(Handle h, const char* name);
void handle_name_get(Handle h, char* dst);  // dst holds 262 bytes

// ---- diagnostics ------------------------------------------------------------
[[noreturn]] void fatal_report_v(const char* format, FmtArgs args);
template <class... A>
[[noreturn]] void fatal_report(const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  fatal_report_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
int warn_box_v(void* owner, int style, const char* caption, const char* format, FmtArgs args);
template <class... A>
int warn_box(void* owner, int style, const char* caption, const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return warn_box_v(owner, style, caption, format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
void debug_print_v(const char* format, FmtArgs args);
template <class... A>
void debug_print(const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  debug_print_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// The caller's code position, for the short-write and short-read reports.
#define RETURN_ADDRESS() (__builtin_extract_return_addr(__builtin_return_address(0)))
