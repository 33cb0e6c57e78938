// The message line (the bottom row of the 80 by 25 screen, where the widgets
// report a refused key or value) and the formatted drawing operation that the
// application uses for its status rows.
#pragma once

#include "runtime/format.h"

inline constexpr int kMessageRow = 25;  // fixed, whatever the screen's size

// CellColor of messages (default 7). The start-up sets its screen colour with
// 0xFF in the high byte, so messages blink away 300 ms of every second.
extern int msg_color;
extern int msg_shown;         // 1 while a message is on the line
extern int msg_shown_length;  // the cells of its full length, clipped or not

// Clears the line, beeps (1000 Hz, 50 ms), formats into 256 bytes (at most
// 255 characters, longer output is cut) and draws it at row 25, column 1.
// Returns the message's length in screen cells (its characters, two for a
// wide one).
int msg_show_v(const char* format, FmtArgs args);
template <class F, class... A>
int msg_show(const F& format, const A&... a) {
  static_assert(fmt_engine::format_check<F, A...>());
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return msg_show_v(format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// The beep msg_show makes; tests count it instead of ringing the terminal.
using MsgBeepFn = void (*)(int frequency_hz, int duration_tens);
void msg_set_beep_for_test(MsgBeepFn beep);  // null: sound_beep again

// Blanks the shown message in the message colour; nothing when none is shown.
void msg_clear();

// Formats into 1028 bytes (at most 1027 characters) and draws the text with
// scr_put_text at row, column in the colour. No beep; the message line's
// state is not touched.
void scr_print_at_v(int row, int column, int color, const char* format, FmtArgs args);
template <class F, class... A>
void scr_print_at(int row, int column, int color, const F& format, const A&... a) {
  static_assert(fmt_engine::format_check<F, A...>());
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  scr_print_at_v(row, column, color, format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
// The same drawn with scr_put_row: the text within its row, the rest of the
// row blanked, so nothing of an earlier, longer text stays beside it.
void scr_print_row_v(int row, int column, int color, const char* format, FmtArgs args);
template <class... A>
void scr_print_row(int row, int column, int color, const char* format, const A&... a) {
  const FmtArg items[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  scr_print_row_v(row, column, color, format, FmtArgs{items, static_cast<int>(sizeof...(A))});
}
