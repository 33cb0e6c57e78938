// The message line: a message on the bottom row with a beep, blanked again
// by msg_clear over the cells it covered; and the formatted drawing at a
// cell (scr_print_at) of the status rows.
#include "console/message.h"

#include "console/screen.h"
#include "platform/utf8.h"
#include "system/process.h"

int msg_color = 7;
int msg_shown = 0;
int msg_shown_length = 0;

namespace {
MsgBeepFn beep_fn = sound_beep;
}

void msg_set_beep_for_test(MsgBeepFn beep) { beep_fn = beep ? beep : sound_beep; }

int msg_show_v(const char* format, FmtArgs args) {
  msg_clear();
  beep_fn(1000, 5);
  char message[256];
  int bytes = fmt_text_v(message, sizeof message, format, args);
  scr_put_text(message, msg_color, kMessageRow, 1);
  // The cells it covers, which msg_clear blanks again.
  int length = utf8_text_cells(message, bytes);
  msg_shown = 1;
  msg_shown_length = length;
  return length;
}

void msg_clear() {
  if (!msg_shown) return;
  scr_blank(msg_shown_length, msg_color, kMessageRow, 1);
  msg_shown = 0;
}

void scr_print_at_v(int row, int column, int color, const char* format, FmtArgs args) {
  char text[1028];
  fmt_text_v(text, sizeof text, format, args);
  scr_put_text(text, color, row, column);
}

void scr_print_row_v(int row, int column, int color, const char* format, FmtArgs args) {
  char text[1028];
  fmt_text_v(text, sizeof text, format, args);
  scr_put_row(text, color, row, column);
}
