// The console front: every con_ call lands here, updates the cell grid and
// the call counts, and passes on to the chosen output back end. Without one
// (no terminal could be opened, or a test chose it) the grid itself is the
// console: the virtual console. Input comes from a scripted byte string
// (virtual) or from the standard input stream (con_stream_input).
#include <cstring>

#include "platform/console_backend.h"
#include "platform/key_decoder.h"
#include "platform/key_queue.h"
#include "platform/utf8.h"

// Answers console calls from one in-memory grid of characters and attributes. An output call takes
// con_grid_mutex, settles the output on first use, raises its count, changes the grid and only
// then tells the back end, if there is one. Reads of cells, cursor and window come from the grid,
// so they agree with what was written whatever the back end shows. Input calls take the script
// while scripted_input is set and otherwise go to the stream. con_use_virtual puts grid, counts
// and script in a known state, after which con_virtual_input feeds bytes and the other
// con_virtual_ functions inspect the result.
ConGrid con_grid;
// Guards the grid and the state below. It is not recursive, so choose_output, log_write,
// script_decode, con_grid_reset and con_grid_run take no lock themselves and rely on the caller's.
// Back end output functions run with it held and must not call back into a con_ function that
// locks.
std::mutex con_grid_mutex;

namespace {

enum class Output { kUnchosen, kVirtual, kBackend };

constexpr Handle kConsoleHandle = 0x434F;  // any non-zero value names the one console

// kBackend goes with a non-null output and kVirtual with a null one; code that changes one must
// change the other.
Output output_kind = Output::kUnchosen;
const ConOutputBackend* output = nullptr;
bool scripted_input = false;
// The in-memory console stands in because no terminal could be opened:
// nobody sees the screen.
bool unseen = false;
// Raised before the arguments are checked, so refused calls count too.
ConCallCounts counts;
// The virtual console's own redraw report (con_virtual_resize).
bool virtual_redraw_due = false;
// Oldest entry first.
ConWriteRecord write_log[kConWriteLogSize];
int write_log_count = 0;

// Scripted input: the bytes not yet decoded, and the decoded events.
constexpr size_t kScriptMax = 65536;
// The bytes from position up to length are still undecoded. The decoder may hold the beginning of
// a key sequence whose bytes position has already passed.
struct Script {
  char bytes[kScriptMax];
  size_t length;
  size_t position;
  KeyDecoder decoder;
  bool ended;  // the end of the bytes is the end of input
  KeyQueue queue;
  uint32_t mode;
};
Script script;

// Opens the terminal at most once, with the mutex held. When that fails, the 80 by 25 grid takes
// its place for good, until con_select_output or con_use_virtual chooses anew.
void choose_output() {
  if (output_kind != Output::kUnchosen) return;
  output = con_terminal_open();
  output_kind = output ? Output::kBackend : Output::kVirtual;
  unseen = output == nullptr;
  if (!output) con_grid_reset(80, 25);
}

// Records the length asked for, before clipping: on an 80 by 25 grid, 10 cells at (75, 24) are
// logged as 10 although only 5 are stored.
void log_write(bool attributes, ConCoord at, int n) {
  if (write_log_count == kConWriteLogSize) {
    // A full log drops its oldest entry, so the latest writes stay in order. The ranges overlap,
    // hence memmove.
    memmove(write_log, write_log + 1, sizeof(write_log[0]) * (kConWriteLogSize - 1));
    --write_log_count;
  }
  write_log[write_log_count++] = ConWriteRecord{attributes, at, n};
}

// Row by row: on a grid 80 wide, (5, 2) is cell 165. There is no bounds check here, so call
// con_grid_run first and go on only if it gives more than 0.
int cell_index(ConCoord at) { return at.y * con_grid.width + at.x; }

// Decodes script bytes until an event is queued or the bytes run out; at
// their end the decoder is flushed (the end acts as the terminal's wait).
void script_decode(bool all) {
  while (script.position < script.length && (all || script.queue.count == 0)) {
    const uint8_t byte = static_cast<uint8_t>(script.bytes[script.position++]);
    key_queue_decode(script.queue, script.decoder, &byte, 1);
  }
  // Because of this flush, the two halves of a key sequence must both be fed before the next call
  // that decodes, or the first half is settled on its own.
  if (script.position == script.length && key_decode_pending(script.decoder)) {
    key_queue_flush(script.queue, script.decoder);
  }
}

}  // namespace

// Clamps the size first, so that the fill never covers more than kConMaxColumns by kConMaxRows
// cells. Old contents are lost and the window becomes the whole grid; largest, the cursor's look
// and the text attribute stay.
void con_grid_reset(int columns, int rows) {
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  if (columns > kConMaxColumns) columns = kConMaxColumns;
  if (rows > kConMaxRows) rows = kConMaxRows;
  con_grid.width = columns;
  con_grid.height = rows;
  int cells = columns * rows;
  for (int i = 0; i < cells; ++i) {
    con_grid.chars[i] = ' ';
    con_grid.attrs[i] = 7;
  }
  con_grid.window = ConRect{0, 0, columns - 1, rows - 1};
  // A cursor that still fits is kept: going from 80 to 40 columns, (30, 3) stays and (50, 3) goes
  // to the origin.
  if (con_grid.cursor.x >= columns || con_grid.cursor.y >= rows) con_grid.cursor = ConCoord{0, 0};
}

// Number of cells a run of n may touch. A run goes on into the next row and stops at the end of
// the grid: on 80 by 25, 10 cells from (78, 24) start at index 1998 and give 2. A start outside
// the grid gives 0.
int con_grid_run(ConCoord at, int n) {
  if (n <= 0 || at.x < 0 || at.y < 0 || at.x >= con_grid.width || at.y >= con_grid.height) return 0;
  int left = con_grid.width * con_grid.height - cell_index(at);
  return n < left ? n : left;
}

void con_select_output(const ConOutputBackend* backend) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  output = backend;
  output_kind = backend ? Output::kBackend : Output::kVirtual;
  // Input goes back to the stream together with the change of output. Grid, counts and log are
  // kept.
  scripted_input = false;
  unseen = false;
}

// ---- output ---------------------------------------------------------------------

Handle con_open_output() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.open;
  return kConsoleHandle;
}

int con_buffer_info(Handle, ConBufferInfo* info) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.buffer_info;
  info->size = ConCoord{con_grid.width, con_grid.height};
  info->cursor = con_grid.cursor;
  info->attributes = con_grid.text_attribute;
  info->window = con_grid.window;
  ConCoord largest = output ? output->largest_window() : con_grid.largest;
  // No larger than the grid in either direction: a largest window of 120 by 50 over an 80 by 25
  // grid gives 80 by 25. con_largest_window gives the uncapped value.
  info->max_window = ConCoord{largest.x < con_grid.width ? largest.x : con_grid.width,
                              largest.y < con_grid.height ? largest.y : con_grid.height};
  return 0;
}

ConCoord con_largest_window(Handle) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.largest_window;
  return output ? output->largest_window() : con_grid.largest;
}

int con_set_buffer_size(Handle, ConCoord size) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.set_buffer_size;
  // Refused here, since con_grid_reset would silently clamp the size instead.
  if (size.x < 1 || size.y < 1 || size.x > kConMaxColumns || size.y > kConMaxRows) return 1;
  con_grid_reset(size.x, size.y);
  if (output) output->set_buffer_size(size);
  return 0;
}

int con_set_window(Handle, bool absolute, ConRect window) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.set_window;
  // A relative window gives offsets for each edge: {0, 1, 0, 1} moves the window down one row.
  if (!absolute) {
    window.left += con_grid.window.left;
    window.top += con_grid.window.top;
    window.right += con_grid.window.right;
    window.bottom += con_grid.window.bottom;
  }
  // Edges are inclusive, so on 25 rows a bottom of 24 is the last one accepted. A refused window
  // leaves the old one in place.
  if (window.left < 0 || window.top < 0 || window.right >= con_grid.width ||
      window.bottom >= con_grid.height || window.left > window.right || window.top > window.bottom) {
    return 1;
  }
  con_grid.window = window;
  return 0;
}

int con_write_attributes(Handle, const uint16_t* attrs, int n, ConCoord at, int* done) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.write_attributes;
  log_write(true, at, n);
  int run = con_grid_run(at, n);
  if (run > 0) {
    memcpy(con_grid.attrs + cell_index(at), attrs, sizeof(uint16_t) * static_cast<size_t>(run));
    // The back end gets only a position and a length, so the cells must be in the grid before this
    // call.
    if (output) output->show_run(at, run);
  }
  // A clipped or wholly outside run still returns 0; only done tells how much was stored.
  if (done) *done = run;
  return 0;
}

int con_write_chars(Handle, const ConChar* chars, int n, ConCoord at, int* done) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.write_chars;
  log_write(false, at, n);
  int run = con_grid_run(at, n);
  if (run > 0) {
    // Only characters change; the cells keep their attributes, and the current text attribute is
    // not applied.
    memcpy(con_grid.chars + cell_index(at), chars, sizeof(ConChar) * static_cast<size_t>(run));
    if (output) output->show_run(at, run);
  }
  if (done) *done = run;
  return 0;
}

int con_read_chars(Handle, ConChar* chars, int n, ConCoord at, int* done) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.read_chars;
  int run = con_grid_run(at, n);
  // Entries of the caller's buffer past the run are left as they were.
  if (run > 0) {
    memcpy(chars, con_grid.chars + cell_index(at), sizeof(ConChar) * static_cast<size_t>(run));
  }
  if (done) *done = run;
  return 0;
}

int con_read_attributes(Handle, uint16_t* attrs, int n, ConCoord at, int* done) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.read_attributes;
  int run = con_grid_run(at, n);
  if (run > 0) {
    memcpy(attrs, con_grid.attrs + cell_index(at), sizeof(uint16_t) * static_cast<size_t>(run));
  }
  if (done) *done = run;
  return 0;
}

int con_set_cursor_position(Handle, ConCoord at) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.set_cursor_position;
  if (at.x < 0 || at.y < 0 || at.x >= con_grid.width || at.y >= con_grid.height) return 1;
  con_grid.cursor = at;
  if (output) output->set_cursor_position(at);
  return 0;
}

int con_cursor_info(Handle, ConCursorInfo* info) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.cursor_info;
  *info = con_grid.cursor_info;
  return 0;
}

int con_set_cursor_info(Handle, const ConCursorInfo* info) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.set_cursor_info;
  if (info->size < 1 || info->size > 100) return 1;
  con_grid.cursor_info = *info;
  if (output) output->set_cursor_info(*info);
  return 0;
}

int con_set_text_attribute(Handle, uint16_t attributes) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  ++counts.set_text_attribute;
  // Only remembered, for con_buffer_info to report; no cell changes and the back end is not told.
  con_grid.text_attribute = attributes;
  return 0;
}

// ---- terminal conventions ------------------------------------------------------------

bool con_can_draw() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  return output == nullptr || con_backend_can_draw();
}

// Before the output is chosen nothing has been drawn, so nothing is due.
// The system's back end gives its console back (the in-memory console has
// nothing to give).
void con_leave() { con_terminal_restore(); }

bool con_redraw_due() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  if (output_kind == Output::kUnchosen) return false;
  if (output != nullptr) return con_backend_redraw_due();
  // Reading the flag clears it, so several resizes between two calls are reported once.
  const bool due = virtual_redraw_due;
  virtual_redraw_due = false;
  return due;
}

// ---- input -----------------------------------------------------------------------

int con_input_mode(Handle in, uint32_t* mode) {
  {
    // The lock ends with this block, so a stream call that waits does not hold up output from
    // other threads.
    std::lock_guard<std::mutex> hold(con_grid_mutex);
    if (scripted_input) {
      *mode = script.mode;
      return 0;
    }
  }
  return con_stream_input()->mode(in, mode);
}

int con_set_input_mode(Handle in, uint32_t mode) {
  {
    std::lock_guard<std::mutex> hold(con_grid_mutex);
    if (scripted_input) {
      script.mode = mode;
      return 0;
    }
  }
  return con_stream_input()->set_mode(in, mode);
}

int con_pending_events(Handle in, uint32_t* count) {
  {
    std::lock_guard<std::mutex> hold(con_grid_mutex);
    if (scripted_input) {
      // Decoding stops at the first queued event, so the count may be less than the whole script
      // holds, but it is 0 only when nothing is left to deliver.
      script_decode(false);
      *count = static_cast<uint32_t>(script.queue.count);
      return 0;
    }
  }
  return con_stream_input()->pending(in, count);
}

int con_read_event(Handle in, ConInputEvent* event) {
  {
    std::lock_guard<std::mutex> hold(con_grid_mutex);
    if (scripted_input) {
      script_decode(false);
      return key_queue_take(script.queue, event);
    }
  }
  return con_stream_input()->read(in, event);
}

bool con_input_ended(Handle in) {
  {
    std::lock_guard<std::mutex> hold(con_grid_mutex);
    if (scripted_input) {
      // Decode first: leftover bytes or an unfinished sequence may still yield events, and the end
      // must not be reported before those are taken.
      script_decode(false);
      return script.ended && script.queue.count == 0 && script.position == script.length;
    }
  }
  return con_stream_input()->ended(in);
}

// ---- virtual console --------------------------------------------------------------

void con_use_virtual(int columns, int rows) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  output_kind = Output::kVirtual;
  output = nullptr;
  scripted_input = true;
  unseen = false;
  // Set before the reset, which would keep an old cursor that fits the new size.
  con_grid.cursor = ConCoord{0, 0};
  con_grid_reset(columns, rows);
  con_grid.largest = ConCoord{columns, rows};
  con_grid.cursor_info = ConCursorInfo{25, true};
  con_grid.text_attribute = 7;
  counts = ConCallCounts{};
  virtual_redraw_due = false;
  write_log_count = 0;
  script.length = script.position = 0;
  key_decode_reset(script.decoder, false);
  // An empty script thus counts as ended input until con_virtual_input_ended(false) is called.
  script.ended = true;
  script.queue.head = script.queue.count = 0;
  script.mode = kConProcessedInput | kConLineInput | kConEchoInput;
}

bool con_is_virtual() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  // Also true when the grid stands in for a terminal that could not be opened; con_screen_seen
  // tells the two apart.
  return output_kind == Output::kVirtual;
}

bool con_screen_seen() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  choose_output();
  return !unseen;
}

void con_virtual_input(const char* bytes, size_t n, bool timed) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  if (script.position == script.length) {
    script.position = script.length = 0;
    // The timing rule changes only between sequences, with no bytes waiting and nothing pending in
    // the decoder. Otherwise the timed argument has no effect on this call.
    if (script.decoder.timed != timed && !key_decode_pending(script.decoder)) {
      key_decode_reset(script.decoder, timed);
    }
  } else if (script.position > 0) {
    // Moves the undecoded rest to the front to regain room: with position 3 and length 10, 7 bytes
    // move and length becomes 7.
    memmove(script.bytes, script.bytes + script.position, script.length - script.position);
    script.length -= script.position;
    script.position = 0;
  }
  size_t room = kScriptMax - script.length;
  if (n > room) n = room;  // a longer script is cut
  memcpy(script.bytes + script.length, bytes, n);
  script.length += n;
}

void con_virtual_input_ended(bool ended) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  script.ended = ended;
}

void con_virtual_push_event(const ConInputEvent& event) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  // Bytes fed earlier are decoded in full first, so their events come before this one.
  script_decode(true);
  key_queue_push(script.queue, event);
}

void con_virtual_resize(int columns, int rows) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  // The grid keeps its size and contents. The program learns of the change from con_redraw_due and
  // the largest window.
  con_grid.largest = ConCoord{columns, rows};
  virtual_redraw_due = true;
}

void con_virtual_row(int y, char* dst, int cap) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  if (cap <= 0) return;
  int n = 0;
  if (y >= 0 && y < con_grid.height) {
    for (int x = 0; x < con_grid.width; ++x) {
      ConChar c = con_grid.chars[y * con_grid.width + x];
      // The right half of a wide character adds no text, so a row may give fewer characters than
      // it has columns.
      if (c == kConCharWideRight) continue;
      char bytes[kUtf8MaxBytes];
      int k = 1;
      if (con_char_unicode(c)) {
        k = utf8_encode(c & kConCharCodeMask, bytes);
      } else {
        // A zero cell becomes a space, as a NUL would end the text early.
        bytes[0] = c == 0 ? ' ' : static_cast<char>(c);
      }
      // Stops before a character that would not fit whole beside the NUL: with cap 5 and
      // three-byte characters, one is copied and dst[3] ends the text.
      if (n + k > cap - 1) break;
      memcpy(dst + n, bytes, static_cast<size_t>(k));
      n += k;
    }
  }
  dst[n] = 0;
}

ConChar con_virtual_char(int x, int y) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  // A run of one cell serves as the bounds check; outside the grid the answer is 0.
  if (con_grid_run(ConCoord{x, y}, 1) == 0) return 0;
  return con_grid.chars[cell_index(ConCoord{x, y})];
}

uint16_t con_virtual_attr(int x, int y) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  if (con_grid_run(ConCoord{x, y}, 1) == 0) return 0;
  return con_grid.attrs[cell_index(ConCoord{x, y})];
}

ConCoord con_virtual_cursor() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  return con_grid.cursor;
}

ConCursorInfo con_virtual_cursor_info() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  return con_grid.cursor_info;
}

ConCallCounts con_virtual_counts() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  return counts;
}

void con_virtual_reset_counts() {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  counts = ConCallCounts{};
  write_log_count = 0;
}

int con_virtual_write_log(ConWriteRecord* dst, int cap) {
  std::lock_guard<std::mutex> hold(con_grid_mutex);
  // When cap is smaller than the log, the oldest entries are given, not the latest.
  int n = write_log_count < cap ? write_log_count : cap;
  memcpy(dst, write_log, sizeof(write_log[0]) * static_cast<size_t>(n));
  return n;
}
