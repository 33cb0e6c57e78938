// The screen model: the shadow buffer and the console writes of the cells
// that change, all under the ticket lock; setting up, sizing and restoring
// the console; the notice of a terminal too small and the redraw.
#include "console/screen.h"

#include <cstring>

#include "platform/utf8.h"
#include "runtime/format.h"
#include "runtime/text.h"
#include "system/process.h"

ScreenModel screen;
FormStyle form_style = {7, 15, 177, 7, 32, 7};

namespace {

constexpr int kMaxRows = 768;
constexpr int kMinRows = 2;
constexpr int kMaxColumns = 1024;
constexpr int kMinColumns = 16;
constexpr int kMaxRun = 1024;  // texts are cut after this many characters
// How often a wait for a larger terminal looks for a resize.
constexpr int kRoomPollMs = 50;

void shadow_color_set(int i, CellColor c) {
  screen.shadow_colors[2 * i] = static_cast<uint8_t>(c & 0xFF);
  screen.shadow_colors[2 * i + 1] = static_cast<uint8_t>(c >> 8);
}

// The attribute that the console shows for a colour in the current phase.
uint16_t shown_attribute(CellColor c) {
  return static_cast<uint16_t>(screen.blink_phase ? c >> 8 : c & 0xFF);
}

void blink_count_adjust(CellColor old_color, CellColor new_color) {
  if (color_blinks(old_color)) screen.blink_count.fetch_sub(1, std::memory_order_relaxed);
  if (color_blinks(new_color)) screen.blink_count.fetch_add(1, std::memory_order_relaxed);
}

bool inside(int row, int column) { return scr_inside(row, column); }

void thread_entry(void*) { blink_thread(); }

// Taken by a way out that runs beside the drawing threads (an interrupt that
// the system delivers on a thread of its own): once it holds the lock, no
// thread is half way through a drawing, and none starts one.
void exit_lock_take() { ticket_acquire(screen.lock); }

// Asks the blink thread to stop and waits for its acknowledgement. The wait
// is the join: the thread ends right after it has set the stop request back
// to 0, so joining waits for the acknowledgement without polling (and
// without sleeps that a test's sleep hook would see).
void stop_blink_thread() {
  uintptr_t thread = screen.blink_thread.load();
  if (!thread) return;
  screen.stop_request.store(1);
  os_thread_join(thread);
}

// Bytes of the shadow or saved block of a number of cells: a ConChar and a
// CellColor each.
size_t block_size(size_t cells) { return cells * (sizeof(ConChar) + 2); }

// Reads the whole console buffer into the saved block: characters, then
// attributes, both from 0,0 (through an aligned buffer, since the block's
// attribute half follows the characters).
void save_contents(int width, int height) {
  int cells = width * height;
  uint8_t* block = static_cast<uint8_t*>(page_alloc(block_size(static_cast<size_t>(cells))));
  con_read_chars(screen.console, reinterpret_cast<ConChar*>(block), cells, ConCoord{0, 0}, nullptr);
  uint8_t* attrs = block + sizeof(ConChar) * static_cast<size_t>(cells);
  uint16_t part[kMaxRun];
  for (int done = 0; done < cells; done += kMaxRun) {
    int n = cells - done < kMaxRun ? cells - done : kMaxRun;
    con_read_attributes(screen.console, part, n, ConCoord{done % width, done / width}, nullptr);
    memcpy(attrs + 2 * done, part, 2 * static_cast<size_t>(n));
  }
  screen.saved.contents = block;
  screen.saved.width = width;
  screen.saved.height = height;
}

void restore_contents() {
  int width = screen.saved.width;
  int cells = width * screen.saved.height;
  uint8_t* block = screen.saved.contents;
  con_write_chars(screen.console, reinterpret_cast<ConChar*>(block), cells, ConCoord{0, 0},
                  nullptr);
  uint8_t* attrs = block + sizeof(ConChar) * static_cast<size_t>(cells);
  uint16_t part[kMaxRun];
  for (int done = 0; done < cells; done += kMaxRun) {
    int n = cells - done < kMaxRun ? cells - done : kMaxRun;
    memcpy(part, attrs + 2 * done, 2 * static_cast<size_t>(n));
    con_write_attributes(screen.console, part, n, ConCoord{done % width, done / width}, nullptr);
  }
  page_free(block);
  screen.saved.contents = nullptr;
}

// One run of scr_set_size's sequence (the lock is held).
void size_once(int rows, int columns) {
  ConCoord largest = con_largest_window(screen.console);
  if (largest.y < rows) rows = largest.y;
  if (rows >= kMaxRows) rows = kMaxRows;
  if (rows <= kMinRows) rows = kMinRows;
  if (largest.x < columns) columns = largest.x;
  if (columns >= kMaxColumns) columns = kMaxColumns;
  if (columns <= kMinColumns) columns = kMinColumns;
  screen.blink_count.store(0, std::memory_order_relaxed);
  if (screen.shadow_chars) page_free(screen.shadow_chars);
  size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  screen.shadow_chars = static_cast<ConChar*>(page_alloc(block_size(cells)));
  screen.shadow_colors = reinterpret_cast<uint8_t*>(screen.shadow_chars + cells);
  screen.rows = rows;
  screen.columns = columns;
  ++screen.change_count;
  screen.hidden = false;  // a new size is drawn afresh
  con_set_buffer_size(screen.console, ConCoord{columns, rows});
  ConBufferInfo info;
  con_buffer_info(screen.console, &info);
  con_set_window(screen.console, true, ConRect{0, 0, columns - 1, rows - 1});
}

// Clears the console and shows, from its top left cell, that it is smaller
// than the screen of rows by columns needs: the notice, broken at blanks
// into lines of the console's width (size, its cells).
void notice_show(Handle console, ConCoord size, int rows, int columns) {
  if (size.x < 1 || size.y < 1) return;
  con_set_buffer_size(console, size);
  char text[160];
  fmt_text(text, TXT("listsync needs a terminal of at least %i by %i; this one is %i by %i"),
           columns, rows, size.x, size.y);
  const char* p = text;
  for (int row = 0; row < size.y && *p != 0; ++row) {
    while (*p == ' ') ++p;
    int take = text_len(p);
    if (take > size.x) {
      int blank = size.x;
      while (blank > 0 && p[blank] != ' ') --blank;
      take = blank > 0 ? blank : size.x;  // a word longer than a line is cut
    }
    ConChar cells[sizeof text];
    for (int k = 0; k < take; ++k) cells[k] = static_cast<unsigned char>(p[k]);
    con_write_chars(console, cells, take, ConCoord{0, row}, nullptr);
    p += take;
  }
}

// Whether a console of this size is too small for rows by columns. One that
// reports no size at all (the in-memory console that stands in for a
// missing terminal) is taken as it is.
bool too_small(ConCoord size, int rows, int columns) {
  if (size.x <= 0 || size.y <= 0) return false;
  return size.x < columns || size.y < rows;
}

// scr_redraw with the lock held. While the console is held the release
// draws it.
void redraw_locked() {
  if (screen.held) return;
  const ConCoord size = con_largest_window(screen.console);
  if (too_small(size, screen.rows, screen.columns)) {
    screen.hidden = true;
    notice_show(screen.console, size, screen.rows, screen.columns);
    return;
  }
  screen.hidden = false;
  ConCursorInfo cursor{1, false};
  con_cursor_info(screen.console, &cursor);
  con_set_buffer_size(screen.console, ConCoord{screen.columns, screen.rows});
  uint16_t attrs[kMaxColumns];
  for (int row = 0; row < screen.rows; ++row) {
    const int first = row * screen.columns;
    for (int k = 0; k < screen.columns; ++k) attrs[k] = shown_attribute(scr_shadow_color(first + k));
    con_write_attributes(screen.console, attrs, screen.columns, ConCoord{0, row}, nullptr);
    con_write_chars(screen.console, screen.shadow_chars + first, screen.columns, ConCoord{0, row},
                    nullptr);
  }
  if (screen.cursor_row >= 0 && screen.cursor_row < screen.rows && screen.cursor_column >= 0 &&
      screen.cursor_column < screen.columns) {
    con_set_cursor_position(screen.console, ConCoord{screen.cursor_column, screen.cursor_row});
  }
  con_set_cursor_info(screen.console, &cursor);
}

}  // namespace

// An attribute byte holds the background in its high nibble and the
// foreground in its low one; a CellColor is two such bytes, the alternate
// above the normal. The products below copy one nibble of the normal byte
// into several nibbles at once:
//   background * 0x111   (bits 4-7 into 4-7, 8-11 and 12-15): the normal
//                        background kept, and the alternate byte background
//                        on background, so the text vanishes;
//   foreground * 0x1001  (bits 0-3 into 0-3 and 12-15): the normal
//                        foreground kept, and it becomes the alternate
//                        background;
//   background * 0x11    (bits 4-7 into 4-7 and 8-11): the normal background
//                        kept, and it becomes the alternate foreground.
CellColor color_normalize(int color) {
  unsigned c = static_cast<unsigned>(color) & 0xFFFF;
  if ((c >> 8) == 0) c |= (c & 0xFF) << 8;  // steady: the alternate is the normal
  if ((c >> 8) == 0xFF) {  // vanish
    unsigned low = c & 0xFF;
    c = (low & 0xF0) * 0x111 | (low & 0x0F);
  }
  if ((c >> 8) == 0xBB) c = (c & 0x0F) * 0x1001 | (c & 0xF0) * 0x11;  // swap
  return static_cast<CellColor>(c);
}

CellColor scr_shadow_color(int i) {
  return static_cast<CellColor>(screen.shadow_colors[2 * i] | (screen.shadow_colors[2 * i + 1] << 8));
}

// ---- the lock ------------------------------------------------------------------------

// A waiter sleeps (os_wait_byte_change: in the system where it can) until
// the byte it waits on changes, instead of looking again every
// millisecond; whoever changes it wakes the waiters.
void ticket_acquire(TicketLock& lock) {
  while (lock.guard.exchange(1, std::memory_order_acquire) != 0) os_wait_byte_change(lock.guard, 1);
  uint8_t ticket = lock.next.load(std::memory_order_relaxed);
  lock.next.store(static_cast<uint8_t>(ticket + 1), std::memory_order_relaxed);
  lock.guard.store(0, std::memory_order_release);
  os_wake_byte_waiters(lock.guard);
  for (uint8_t serving; (serving = lock.serving.load(std::memory_order_acquire)) != ticket;) {
    os_wait_byte_change(lock.serving, serving);
  }
}

// Only the holder writes the now-serving byte.
void ticket_release(TicketLock& lock) {
  uint8_t serving = lock.serving.load(std::memory_order_relaxed);
  lock.serving.store(static_cast<uint8_t>(serving + 1), std::memory_order_release);
  os_wake_byte_waiters(lock.serving);
}

// ---- setup and size --------------------------------------------------------------------

bool scr_seen() { return con_screen_seen(); }

bool scr_shows(Handle h) { return con_shows_handle(h); }

void scr_setup(int save, int rows, int columns) {
  if (screen.blink_thread.load()) scr_shutdown();
  screen.console = con_open_output();
  con_buffer_info(screen.console, &screen.saved.buffer_info);
  con_cursor_info(screen.console, &screen.saved.cursor_info);
  if (save) {
    if (screen.saved.contents) page_free(screen.saved.contents);
    screen.saved.contents = nullptr;
    ConCoord size = screen.saved.buffer_info.size;
    if (size.x > 0 && size.y > 0) save_contents(size.x, size.y);
  }
  screen.normal_ms = 700;
  screen.alternate_ms = 300;
  screen.cursor_row = 1;
  screen.cursor_column = 1;
  screen.cursor_parked = false;
  if (rows <= 0 || columns <= 0) {
    rows = screen.saved.buffer_info.size.y;
    columns = screen.saved.buffer_info.size.x;
  }
  scr_set_size(rows, columns);
  ConCursorInfo hidden{1, false};
  con_set_cursor_info(screen.console, &hidden);
  screen.stop_request.store(0);
  os_set_exit_lock(exit_lock_take);
  screen.blink_thread.store(os_thread_start(thread_entry, nullptr));
}

void scr_shutdown() {
  stop_blink_thread();
  if (!screen.saved.contents) return;
  const ConBufferInfo& info = screen.saved.buffer_info;
  // Twice, for the reason of scr_set_size: whichever of window and buffer
  // is in the other's way the first time holds the second time.
  for (int pass = 0; pass < 2; ++pass) {
    con_set_window(screen.console, true, info.window);
    con_set_buffer_size(screen.console, info.size);
  }
  restore_contents();
  con_set_text_attribute(screen.console, info.attributes);
  con_set_cursor_position(screen.console, info.cursor);
  con_set_cursor_info(screen.console, &screen.saved.cursor_info);
}

void scr_set_size(int rows, int columns) {
  ticket_acquire(screen.lock);
  // Twice: the Windows console refuses a buffer smaller than its window and
  // a window larger than its buffer. When the size shrinks, the first run's
  // buffer size is refused and its window is set, and the second run's
  // buffer size then holds; when it grows, the first run sets both and the
  // second sets them again to the same.
  size_once(rows, columns);
  size_once(rows, columns);
  ticket_release(screen.lock);
  scr_clear(7);
}

// ---- terminal conventions ------------------------------------------------------------

bool scr_can_draw() { return con_can_draw(); }

void scr_await_room(int rows, int columns) {
  const Handle console = con_open_output();
  for (;;) {
    const ConCoord size = con_largest_window(console);
    if (!too_small(size, rows, columns)) return;
    notice_show(console, size, rows, columns);
    while (!con_redraw_due()) os_sleep_ms(kRoomPollMs);
  }
}

void scr_redraw() {
  if (screen.console == 0 || screen.rows == 0) return;
  ticket_acquire(screen.lock);
  redraw_locked();
  ticket_release(screen.lock);
}

void scr_redraw_if_due() {
  if (screen.console == 0 || screen.rows == 0) return;
  if (con_redraw_due()) scr_redraw();
}

void scr_hold(bool hold) {
  if (screen.console == 0 || screen.rows == 0) return;
  ticket_acquire(screen.lock);
  if (hold && !screen.held) {
    screen.held = true;
    screen.hidden = true;
  } else if (!hold && screen.held) {
    screen.held = false;
    redraw_locked();
  }
  ticket_release(screen.lock);
}

void scr_reset_for_test() {
  stop_blink_thread();
  if (screen.shadow_chars) page_free(screen.shadow_chars);
  if (screen.saved.contents) page_free(screen.saved.contents);
  screen.console = 0;
  screen.saved = SavedConsole{};
  screen.rows = screen.columns = 0;
  screen.shadow_chars = nullptr;
  screen.shadow_colors = nullptr;
  screen.blink_count.store(0);
  screen.blink_phase = 0;
  screen.cursor_row = screen.cursor_column = 0;
  screen.blink_thread.store(0);
  screen.stop_request.store(0);
  screen.normal_ms = screen.alternate_ms = 0;
  screen.hidden = false;
  screen.held = false;
  ++screen.change_count;
}

// ---- drawing -------------------------------------------------------------------------

namespace {

// The cell character of a scr_put_cell argument.
ConChar cell_char(int ch) {
  return ch > 0xFF && con_char_unicode(static_cast<ConChar>(ch)) ? static_cast<ConChar>(ch)
                                                                   : static_cast<ConChar>(ch & 0xFF);
}

// Stores the n cells of a run from cell first (all on one row) in colour c
// and, when anything changed, writes the run: one call for the attributes,
// one for the characters. A cell of the run that overwrites half of a wide
// character outside it blanks the other half, which is then written with
// the run. The lock is held.
void store_run(const ConChar* cells, int n, CellColor c, int first) {
  if (n <= 0) return;
  int row_start = first - first % screen.columns;
  int begin = first;
  int end = first + n;
  bool changed = false;
  if (first > row_start && screen.shadow_chars[first] == kConCharWideRight) {
    screen.shadow_chars[first - 1] = ' ';
    begin = first - 1;
    changed = true;
  }
  if (end < row_start + screen.columns && screen.shadow_chars[end] == kConCharWideRight &&
      !con_char_wide(cells[n - 1])) {
    screen.shadow_chars[end] = ' ';
    ++end;
    changed = true;
  }
  for (int k = 0; k < n; ++k) {
    int i = first + k;
    if (screen.shadow_chars[i] != cells[k]) {
      screen.shadow_chars[i] = cells[k];
      changed = true;
    }
    CellColor old_color = scr_shadow_color(i);
    if (old_color != c) {
      blink_count_adjust(old_color, c);
      shadow_color_set(i, c);
      changed = true;
    }
  }
  if (!changed) return;
  ++screen.change_count;
  if (screen.hidden) return;  // only the shadow: the console shows the notice
  uint16_t attrs[kMaxRun + 2];
  for (int i = begin; i < end; ++i) attrs[i - begin] = shown_attribute(scr_shadow_color(i));
  ConCoord at{begin % screen.columns, begin / screen.columns};
  con_write_attributes(screen.console, attrs, end - begin, at, nullptr);
  con_write_chars(screen.console, screen.shadow_chars + begin, end - begin, at, nullptr);
}

// The cells of at most max_chars characters of a text read by the rule
// utf8, for a run that starts at column (1-based) and is clipped at the
// right edge: one cell a character, two for a wide one, and a blank where a
// wide one would cross the edge. Returns the number of cells.
int text_cells(const char* text, int max_chars, bool utf8, int column, ConChar* cells) {
  int room = screen.columns - column + 1;
  int n = 0;
  const char* p = text;
  for (int chars = 0; chars < max_chars && n < room; ++chars) {
    if (*p != 0 && static_cast<unsigned char>(*p) < 0x80) {  // ASCII: a byte, a cell
      cells[n++] = static_cast<unsigned char>(*p++);
      continue;
    }
    Utf8Char ch = utf8_next(p, utf8);
    if (ch.bytes == 0) break;
    p += ch.bytes;
    int width = 1;
    ConChar cell = scr_char_cell(ch, &width);
    if (width == 2) {
      if (n + 2 > room) {
        cells[n++] = ' ';
        break;
      }
      cells[n++] = cell;
      cells[n++] = kConCharWideRight;
    } else {
      cells[n++] = cell;
    }
  }
  return n;
}

// Draws at most max_chars characters of the text from the cell; with
// whole_row, blanks follow up to the row's right edge.
void put_text(const char* plain, int max_chars, bool utf8, int color, int row, int column,
              bool whole_row = false) {
  if (!inside(row, column)) return;
  CellColor c = color_normalize(color);
  ConChar run[kMaxRun];
  int n = text_cells(plain, max_chars, utf8, column, run);
  if (whole_row) {
    while (n < screen.columns - column + 1) run[n++] = ' ';
  }
  ticket_acquire(screen.lock);
  store_run(run, n, c, (row - 1) * screen.columns + (column - 1));
  ticket_release(screen.lock);
}

}  // namespace

ConChar scr_char_cell(const Utf8Char& c, int* width) {
  *width = 1;
  if (!c.unicode) return static_cast<uint8_t>(c.code);
  uint32_t shown = utf8_shown(c.code);
  if (utf8_width(shown) != 2) return kConCharUnicode | shown;
  *width = 2;
  return kConCharUnicode | kConCharWide | shown;
}

void scr_put_cell(int ch, int color, int row, int column) {
  if (!inside(row, column)) return;
  ConChar cell = cell_char(ch);
  if (con_char_wide(cell)) {
    ConChar pair[2] = {cell, kConCharWideRight};
    CellColor c = color_normalize(color);
    if (!inside(row, column + 1)) pair[0] = ' ';
    ticket_acquire(screen.lock);
    store_run(pair, pair[0] == ' ' ? 1 : 2, c, (row - 1) * screen.columns + (column - 1));
    ticket_release(screen.lock);
    return;
  }
  CellColor c = color_normalize(color);
  ticket_acquire(screen.lock);
  int i = (row - 1) * screen.columns + (column - 1);
  ConChar old_ch = screen.shadow_chars[i];
  CellColor old_color = scr_shadow_color(i);
  if (con_char_wide(old_ch) || old_ch == kConCharWideRight) {
    // Half of a wide character goes: the run writer blanks the other half.
    store_run(&cell, 1, c, i);
  } else if (old_ch != cell || old_color != c) {
    blink_count_adjust(old_color, c);
    screen.shadow_chars[i] = cell;
    shadow_color_set(i, c);
    ++screen.change_count;
    ConCoord at{column - 1, row - 1};
    if (screen.hidden) {
      // Only the shadow: the console shows the notice.
    } else {
      if (old_color != c) {
        uint16_t attr = shown_attribute(c);
        con_write_attributes(screen.console, &attr, 1, at, nullptr);
      }
      if (old_ch != cell) con_write_chars(screen.console, &cell, 1, at, nullptr);
    }
  }
  ticket_release(screen.lock);
}

void scr_put_text(const char* text, int color, int row, int column) {
  if (!text || !inside(row, column)) return;
  const char* plain = text_unmask(text);
  put_text(plain, kMaxRun, utf8_shown_text(plain), color, row, column);
}

void scr_put_row(const char* text, int color, int row, int column) {
  if (!text || !inside(row, column)) return;
  const char* plain = text_unmask(text);
  put_text(plain, kMaxRun, utf8_shown_text(plain), color, row, column, true);
}

void scr_put_chars(const char* text, int n, int color, int row, int column) {
  if (!text || n <= 0 || !inside(row, column)) return;
  const char* plain = text_unmask(text);
  put_text(plain, n < kMaxRun ? n : kMaxRun, utf8_shown_text(plain), color, row, column);
}

void scr_blank(int length, int color, int row, int column) {
  if (length > kMaxRun) length = kMaxRun;
  if (length <= 0) return;
  char blanks[kMaxRun + 1];
  memset(blanks, ' ', static_cast<size_t>(length));
  blanks[length] = 0;
  scr_put_text(blanks, color, row, column);
}

void scr_clear(int color) {
  for (int row = screen.rows; row >= 1; --row) scr_blank(screen.columns, color, row, 1);
}

static void cursor_move(int row, int column, bool parked) {
  if (!inside(row, column)) return;
  ticket_acquire(screen.lock);
  screen.cursor_row = row - 1;
  screen.cursor_column = column - 1;
  screen.cursor_parked = parked;
  if (!screen.hidden) con_set_cursor_position(screen.console, ConCoord{column - 1, row - 1});
  ticket_release(screen.lock);
}

void scr_set_cursor(int row, int column) { cursor_move(row, column, false); }

void scr_park_cursor(int row, int column) { cursor_move(row, column, true); }

void scr_cursor_shape(int kind) {
  ConCursorInfo info{1, false};
  if (kind == 1) info = ConCursorInfo{20, true};
  if (kind == 2) info = ConCursorInfo{50, true};
  if (kind == 3) info = ConCursorInfo{100, true};
  ticket_acquire(screen.lock);
  con_set_cursor_info(screen.console, &info);
  ticket_release(screen.lock);
}

// ---- field fills ---------------------------------------------------------------------

// ---- a band of rows shown over and put back -------------------------------------

void scr_rows_save(int first, int last, ScreenRows* copy) {
  copy->count = 0;
  copy->columns = screen.columns;
  if (first < 1) first = 1;
  if (last > screen.rows) last = screen.rows;
  if (last - first + 1 > kScreenRowsMax) last = first + kScreenRowsMax - 1;
  if (last < first || screen.columns <= 0) return;
  copy->first = first - 1;
  copy->count = last - first + 1;
  ticket_acquire(screen.lock);
  const int base = copy->first * screen.columns;
  for (int i = 0; i < copy->count * screen.columns; ++i) {
    copy->chars[i] = screen.shadow_chars[base + i];
    copy->colors[i] = scr_shadow_color(base + i);
  }
  ticket_release(screen.lock);
}

void scr_rows_restore(const ScreenRows& copy) {
  if (copy.count == 0 || copy.columns != screen.columns ||
      copy.first + copy.count > screen.rows) {
    return;
  }
  ticket_acquire(screen.lock);
  for (int r = 0; r < copy.count; ++r) {
    const int row_start = r * copy.columns;
    // One run of the store per stretch of cells of one colour.
    for (int begin = 0; begin < copy.columns;) {
      int end = begin + 1;
      while (end < copy.columns && copy.colors[row_start + end] == copy.colors[row_start + begin]) {
        ++end;
      }
      store_run(copy.chars + row_start + begin, end - begin, copy.colors[row_start + begin],
                (copy.first + r) * copy.columns + begin);
      begin = end;
    }
  }
  ticket_release(screen.lock);
}

void form_fill_empty(int row, int column, int n) {
  for (int i = 0; i < n; ++i) {
    scr_put_cell(form_style.fill_char, form_style.fill_color, row, column + i);
  }
}

void form_fill_blank(int row, int column, int n) {
  for (int i = 0; i < n; ++i) {
    scr_put_cell(form_style.blank_char, form_style.blank_color, row, column + i);
  }
}

void form_mark_invalid(int row, int column, int n) {
  for (int i = 0; i < n; ++i) scr_put_cell('*', form_style.field_color | 0xFF00, row, column + i);
}
