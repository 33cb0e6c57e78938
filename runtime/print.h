// Printing with CR LF line ends on the standard handles and on files, the
// names of open handles for the reports, and the diagnostic outlets: the
// fatal report, the warning box and the debugger output. Their formats are
// read by the formatter of runtime/format.h.
#pragma once

#include <cstddef>

#include "platform/os.h"
#include "runtime/format.h"
#include "runtime/text.h"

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
