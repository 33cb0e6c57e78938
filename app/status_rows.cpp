// The status rows of the run's screen: the stage in work on row 3, the
// entry in work and the counts on rows 3 and 4, the blank work area below
// them, and the separator rows of the dialog.
#include "app/status_rows.h"

#include "app/entry_text.h"
#include "app/run_state.h"
#include "console/message.h"
#include "console/screen.h"

void status_show(const char* text) {
  scr_blank(80, kScreenColor, 3, 1);
  scr_put_text(TXT(">>>"), kScreenColor, 3, 1);
  scr_put_text(text, kScreenColor, 3, 5);
}

void work_area_clear() {
  run_pause(1000);
  for (int row = 25; row >= 5; --row) scr_blank(80, kScreenColor, row, 1);
}

namespace {

// What progress_show last drew on rows 3 and 4, and the screen's change
// count right after. While the count is the same nothing has touched the
// shadow since, so drawing the same values again would change no cell and
// both the formatting and the drawing can be skipped.
struct ProgressDrawn {
  bool valid;
  uint32_t change_count;
  EntryNumber entry;
  bool group_pass;
  NumberNotation simple_notation;
  NumberNotation group_notation;
  uint16_t done;
  uint16_t total;
};
ProgressDrawn progress_drawn;

}  // namespace

void progress_show(EntryNumber n) {
  current_entry = n;
  // A screen too small for the rows (none set up, or a console of a few
  // cells): nothing would be drawn, so nothing is formatted either. A later
  // change of size changes the change count, and the rows are drawn whole.
  if (!scr_inside(3, 60) && !scr_inside(4, 58)) return;
  ProgressDrawn& last = progress_drawn;
  bool fresh = last.valid && last.change_count == screen.change_count;
  // The label depends on the entry number, the family and its notation.
  if (!fresh || last.entry != n || last.group_pass != group_pass ||
      last.simple_notation != simple_notation || last.group_notation != group_notation) {
    scr_print_at(3, 60, kScreenColor, TXT("%20S "), entry_label(n));
  }
  if (!fresh || last.done != pass_done || last.total != pass_total) {
    scr_print_at(4, 58, kScreenColor, TXT("%5u of %5u entries"), pass_done, pass_total);
  }
  last = ProgressDrawn{true, screen.change_count, n, group_pass, simple_notation, group_notation,
                       pass_done, pass_total};
}

void separator_draw(int row) {
  for (int column = 80; column >= 1; --column) scr_put_cell(196, kScreenColor, row, column);
}
