// The blink thread's loop and the two things it draws, each under the
// screen's lock: the attributes of the blinking cells (one console call per
// run of them within a row) and the character of the cursor cell.
#include "console/blink.h"

#include "console/screen.h"

void blink_thread() {
  bool shown = false;
  while (screen.stop_request.load() == 0) {
    if (screen.blink_count.load(std::memory_order_relaxed) != 0) {
      blink_apply(0);
      shown = true;
    }
    os_sleep_ms(screen.alternate_ms);
    scr_redraw_if_due();
    cursor_refresh();
    if (shown) {
      blink_apply(1);
      shown = false;
    }
    if (screen.stop_request.load() == 0) {
      os_sleep_ms(screen.normal_ms);
      scr_redraw_if_due();
    }
  }
  screen.blink_thread.store(0);
  screen.stop_request.store(0);  // the acknowledgement scr_shutdown waits for
}

// While the console shows the small-terminal notice only the phase changes;
// the redraw that ends the notice shows it.
void blink_apply(int normal) {
  ticket_acquire(screen.lock);
  screen.blink_phase = normal == 1 ? 0 : 1;
  if (screen.hidden) {
    ticket_release(screen.lock);
    return;
  }
  int columns = screen.columns;
  int i = screen.rows * columns - 1;
  uint16_t attrs[1024];
  while (i >= 0) {
    if (!color_blinks(scr_shadow_color(i))) {
      --i;
      continue;
    }
    // The run of blinking cells that ends here, within this row.
    int last = i;
    int row_start = i - i % columns;
    while (i > row_start && color_blinks(scr_shadow_color(i - 1))) --i;
    int n = last - i + 1;
    for (int k = 0; k < n; ++k) {
      CellColor c = scr_shadow_color(i + k);
      attrs[k] = static_cast<uint16_t>(normal == 1 ? c & 0xFF : c >> 8);
    }
    con_write_attributes(screen.console, attrs, n, ConCoord{i % columns, i / columns}, nullptr);
    --i;
  }
  ticket_release(screen.lock);
}

// A cursor cell outside the screen (the screen was made smaller after the
// cursor was set) is passed over rather than read beyond the shadow block.
void cursor_refresh() {
  ticket_acquire(screen.lock);
  int row = screen.cursor_row;
  int column = screen.cursor_column;
  if (!screen.cursor_parked && !screen.hidden && row >= 0 && row < screen.rows && column >= 0 &&
      column < screen.columns) {
    ConChar ch = screen.shadow_chars[row * screen.columns + column];
    con_write_chars(screen.console, &ch, 1, ConCoord{column, row}, nullptr);
  }
  ticket_release(screen.lock);
}
