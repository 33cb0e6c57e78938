// The console on a real terminal (xterm-compatible), and the keyboard input
// of the standard input stream (terminal, pipe or file).
//
// Sequences written:
//   ESC 7 / ESC 8           save / restore the cursor around every cell write
//   CSI row;col H           position (1-based)
//   CSI 0;fg;bg m           colour: the 16 ANSI colours, never bold
//   CSI ?25h / CSI ?25l     show / hide the cursor
//   CSI Ps SP q             cursor shape: 3 blinking underline (small
//                           cursor), 1 blinking block (large), 0 default
//   CSI 2J                  clear the terminal when the buffer is sized
//   CSI 0m CSI ?25h CSI 0 SP q   the reset at every way out
//
// Without colours (NO_COLOR set and not empty) the colour sequence becomes
//   CSI 0 m, CSI 0;7;1 m, CSI 0;7 m or CSI 0;8 m: plain, reverse bold,
//   reverse, concealed (see put_monochrome)
//
// Every attribute or character write is one write() of one buffer: save the
// cursor, position, colour, characters, restore the cursor. Output is thus
// never split by the other thread, and text printed on the error channel
// lands where the cursor was put. Only a run too long for the buffer (a
// whole large screen restored at once) goes out in several self-contained
// pieces.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/code_page.h"
#include "platform/console_backend.h"
#include "platform/key_decoder.h"
#include "platform/key_queue.h"
#include "platform/posix/handle.h"
#include "platform/posix/signals.h"
#include "platform/stored_text.h"
#include "platform/utf8.h"

namespace {

// ---- writing --------------------------------------------------------------------

int tty_fd = -1;
std::atomic<bool> cursor_hidden{false};
// Set once a cell or the cleared buffer went to the terminal: a screen of
// the program's stands there. Atomic: the blink thread sets it, the way out
// reads it in a signal handler.
std::atomic<bool> screen_drawn{false};
// Set once the cursor has gone below the screen at the way out.
std::atomic<bool> left_below{false};
// Made plain before any signal handler may need them.
const char* reset_sequence = nullptr;
const char* hide_sequence = nullptr;

// Writes all bytes, retrying after interruptions and short writes. Safe in a
// signal handler.
void write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += k;
    n -= static_cast<size_t>(k);
  }
}

constexpr size_t kOutMax = 65536;
struct OutBuffer {
  char bytes[kOutMax];
  size_t len;
};
OutBuffer out;

void put(char c) { out.bytes[out.len++] = c; }
void put_text(const char* t) {
  while (*t) put(*t++);
}
// The decimal digits of v (0 or more) at dst; their count. Stack bytes
// only: safe in a signal handler.
size_t decimal_put(char* dst, int v) {
  char digits[12];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (size_t i = 0; i < n; ++i) dst[i] = digits[n - 1 - i];
  return n;
}
void put_num(int v) { out.len += decimal_put(out.bytes + out.len, v); }
void put_csi() {
  put('\x1b');
  put('[');
}
void put_position(int x, int y) {
  put_csi();
  put_num(y + 1);
  put(';');
  put_num(x + 1);
  put('H');
}
// Windows colour bits (1 blue, 2 green, 4 red) in ANSI order (1 red, 4 blue).
int ansi_colour(int w) { return ((w & 1) << 2) | (w & 2) | ((w & 4) >> 2); }

// ---- a terminal that cannot draw (TERM=dumb) ------------------------------------------

bool terminal_dumb() {
  const char* term = getenv(text_unmask(TXT("TERM")));
  return term != nullptr && strcmp(term, text_unmask(TXT("dumb"))) == 0;
}

// ---- no colour (NO_COLOR) ------------------------------------------------------------

// Set at attach: the environment's NO_COLOR is set and not empty.
bool no_color = false;

bool no_color_asked() {
  const char* value = getenv(text_unmask(TXT("NO_COLOR")));
  return value != nullptr && value[0] != 0;
}

// A cell's look without colours, from reverse video, bold and concealed
// text alone. Text in its background's colour vanishes (the phase in which
// a blinking message or mark is away); bright text (fields, highlights) is
// bold in reverse video; dark text on a light background (a swapped cell)
// is in reverse video; the rest (the screen's own colour) is plain.
void put_monochrome(uint16_t attr) {
  const int fg = attr & 0xF;
  const int bg = (attr >> 4) & 0xF;
  const bool bright = (fg & 8) != 0;
  const bool light_background = (bg & 8) != 0 || bg == 7;
  put_csi();
  put('0');
  if (fg == bg) {
    put(';');
    put('8');
  } else {
    if (bright || light_background) {
      put(';');
      put('7');
    }
    if (bright) {
      put(';');
      put('1');
    }
  }
  put('m');
}

void put_colour(uint16_t attr) {
  if (no_color) {
    put_monochrome(attr);
    return;
  }
  int fg = attr & 0xF;
  int bg = (attr >> 4) & 0xF;
  put_csi();
  put('0');
  put(';');
  put_num((fg & 8 ? 90 : 30) + ansi_colour(fg));
  put(';');
  put_num((bg & 8 ? 100 : 40) + ansi_colour(bg));
  put('m');
}
// Once the way out has given the terminal back (the cursor below the
// screen, the stop line behind it) nothing more is drawn: the blink
// thread, which a signal's way out does not stop, would otherwise draw its
// cursor cell behind the stop line.
void out_flush() {
  if (tty_fd >= 0 && out.len > 0 && !left_below.load()) write_all(tty_fd, out.bytes, out.len);
  out.len = 0;
}

int term_columns = 80;
int term_rows = 25;

void query_size() {
  struct winsize ws;
  if (tty_fd >= 0 && ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term_columns = ws.ws_col;
    term_rows = ws.ws_row;
  }
}

// ---- output back end ---------------------------------------------------------------

// The bytes of a cell's character: a code page byte through code page 437,
// a Unicode character as itself.
int cell_glyph_utf8(ConChar c, char* dst) {
  if (con_char_unicode(c)) return utf8_encode(c & kConCharCodeMask, dst);
  return cp437_glyph_utf8(static_cast<uint8_t>(c), dst);
}

void show_run(ConCoord at, int n) {
  screen_drawn = true;
  int first = at.y * con_grid.width + at.x;
  // A wide character goes out whole: a run that begins on its right half or
  // ends on its left half takes the other half with it.
  if (at.x > 0 && con_grid.chars[first] == kConCharWideRight) {
    --first;
    ++n;
  }
  int last = first + n - 1;
  if (con_char_wide(con_grid.chars[last]) && last % con_grid.width + 1 < con_grid.width) ++n;
  bool placed = false;     // the terminal cursor stands at the next cell
  bool wide_open = false;  // the last cell written was the left half of a wide character
  int last_attr = -1;
  out.len = 0;
  put('\x1b');
  put('7');
  for (int i = first; i < first + n; ++i) {
    int x = i % con_grid.width;
    int y = i / con_grid.width;
    ConChar c = con_grid.chars[i];
    if (c == kConCharWideRight && wide_open) {  // drawn with its left half
      wide_open = false;
      continue;
    }
    wide_open = false;
    if (x == 0) placed = false;
    if (x >= term_columns || y >= term_rows) {  // not visible on this terminal
      placed = false;
      continue;
    }
    if (out.len > kOutMax - 64) {  // close this piece, start another
      put('\x1b');
      put('8');
      out_flush();
      put('\x1b');
      put('7');
      placed = false;
      last_attr = -1;
    }
    if (!placed) put_position(x, y);
    placed = true;
    if (con_grid.attrs[i] != last_attr) {
      last_attr = con_grid.attrs[i];
      put_colour(con_grid.attrs[i]);
    }
    // Half a wide character, or one whose right half the terminal cannot
    // show, is a blank.
    if (con_char_wide(c) && x + 1 < con_grid.width && x + 1 < term_columns &&
        con_grid.chars[i + 1] == kConCharWideRight) {
      wide_open = true;
    } else if (con_char_wide(c) || c == kConCharWideRight) {
      c = ' ';
    }
    out.len += static_cast<size_t>(cell_glyph_utf8(c, out.bytes + out.len));
  }
  put('\x1b');
  put('8');
  out_flush();
}

void set_buffer_size(ConCoord) {
  screen_drawn = true;
  out.len = 0;
  put('\x1b');
  put('7');
  put_text(text_unmask(TXT("\x1b[0m\x1b[2J")));
  put('\x1b');
  put('8');
  out_flush();
}

void set_cursor_position(ConCoord at) {
  out.len = 0;
  put_position(at.x, at.y);
  out_flush();
}

const char* hide_text() {
  if (!hide_sequence) hide_sequence = text_unmask(TXT("\x1b[?25l"));
  return hide_sequence;
}

void set_cursor_info(const ConCursorInfo& info) {
  out.len = 0;
  if (info.visible) {
    put_csi();
    put(info.size < 50 ? '3' : '1');
    put(' ');
    put('q');
    put_text(text_unmask(TXT("\x1b[?25h")));
  } else {
    put_text(hide_text());
  }
  cursor_hidden = !info.visible;
  out_flush();
}

ConCoord largest_window() {
  query_size();
  return ConCoord{term_columns, term_rows};
}

const ConOutputBackend terminal_output = {show_run, set_buffer_size, set_cursor_position,
                                          set_cursor_info, largest_window};

// ---- input stream --------------------------------------------------------------------

constexpr int kEscWaitMs = 40;  // a lone Esc: nothing more within this time

struct StreamInput {
  bool ready;
  int fd;
  bool tty;
  KeyDecoder decoder;
  KeyQueue queue;
  bool ended;
  uint32_t mode;
};
StreamInput input;

volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t resized = 0;
// Set by the resize and continue handlers; taken by con_backend_redraw_due,
// which the blink thread calls too: an atomic, so that the handler's write
// and the other thread's read do not race (a sig_atomic_t is safe only
// within one thread).
std::atomic<int> redraw_wanted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag can be set in a signal handler");
int raw_fd = -1;
struct termios saved_modes;
struct termios raw_modes;
// A key wait blocks in poll on the input and on this pipe, into which the
// resize and continue handlers write a byte: a redraw that becomes due
// wakes the wait, also when its signal comes just before the wait begins.
int wake_pipe[2] = {-1, -1};

// Safe in a signal handler; a full pipe has woken the wait already.
void wake_key_wait() {
  if (wake_pipe[1] < 0) return;
  const int saved_errno = errno;
  const char byte = 1;
  if (write(wake_pipe[1], &byte, 1) < 0) {
    // Full: a byte that wakes the wait is there already.
  }
  errno = saved_errno;
}

void stream_init(Handle h) {
  int fd = posix_fd(h);
  if (input.ready && input.fd == fd) return;
  input = StreamInput{};
  input.ready = true;
  input.fd = fd;
  // No input at all (no handle): it has ended before it began, rather than
  // never delivering anything.
  input.ended = fd < 0;
  input.tty = fd >= 0 && isatty(fd);
  input.mode = kConProcessedInput | kConLineInput | kConEchoInput;
  key_decode_reset(input.decoder, input.tty);
}

// Reads what is ready without blocking (beyond the short wait that tells a
// lone Esc from a sequence) until at least one event is queued.
void stream_fill() {
  if (resized && input.tty) {
    resized = 0;
    struct winsize ws;
    if (ioctl(input.fd, TIOCGWINSZ, &ws) == 0) {
      ConInputEvent e{};
      e.kind = kConResizeEvent;
      e.size = ConCoord{ws.ws_col, ws.ws_row};
      key_queue_push(input.queue, e);
    }
  }
  while (input.queue.count == 0 && !input.ended) {
    bool pending = key_decode_pending(input.decoder);
    struct pollfd p = {input.fd, POLLIN, 0};
    int r = poll(&p, 1, pending ? kEscWaitMs : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (pending) key_queue_flush(input.queue, input.decoder);
      return;
    }
    uint8_t bytes[64];
    ssize_t n = read(input.fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {  // end of the file or pipe, or the terminal is gone
      input.ended = true;
      key_queue_flush(input.queue, input.decoder);
      return;
    }
    key_queue_decode(input.queue, input.decoder, bytes, static_cast<size_t>(n));
  }
}

void apply_raw(uint32_t mode) {
  if (!raw_active) {
    if (tcgetattr(input.fd, &saved_modes) != 0) return;
    raw_fd = input.fd;
  }
  raw_modes = saved_modes;
  raw_modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
  raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  if (mode & kConProcessedInput) {
    raw_modes.c_lflag |= ISIG;
  } else {
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_modes.c_cflag |= CS8;
  raw_modes.c_cc[VMIN] = 1;
  raw_modes.c_cc[VTIME] = 0;
  if (tcsetattr(input.fd, TCSANOW, &raw_modes) == 0) raw_active = 1;
}

// ---- every way out --------------------------------------------------------------------

// Set at attach: the terminal names itself dumb (TERM=dumb), so it gets no
// sequences at all, the reset at the way out included.
bool dumb = false;

// Gives the terminal back its modes, cursor and colours; the screen stays.
void restore_now() {
  if (raw_active) tcsetattr(raw_fd, TCSANOW, &saved_modes);
  if (tty_fd >= 0 && reset_sequence && !dumb) {
    write_all(tty_fd, reset_sequence, strlen(reset_sequence));
  }
}

// The cursor to column 1 below the screen (the grid's rows at the top of
// the terminal): on the row under it when the terminal has one, else on
// the terminal's last row after a line feed, which moves the screen up by
// one. Stack bytes and one write: safe in a signal handler. Called with the
// terminal's modes restored.
void cursor_below() {
  char bytes[32];
  size_t n = 0;
  const int below = con_grid.height + 1;
  const int row = below <= term_rows ? below : term_rows;
  bytes[n++] = '\x1b';
  bytes[n++] = '[';
  n += decimal_put(bytes + n, row);
  bytes[n++] = ';';
  bytes[n++] = '1';
  bytes[n++] = 'H';
  // The cursor stands in column 1 already; the terminal's own modes are
  // back, which make the line feed a new line.
  if (below > term_rows) bytes[n++] = '\n';
  write_all(tty_fd, bytes, n);
}

void on_stop(int) {
  int saved_errno = errno;
  restore_now();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until continued
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigaction(SIGTSTP, &sa, nullptr);
  if (raw_active) tcsetattr(raw_fd, TCSANOW, &raw_modes);
  if (tty_fd >= 0 && cursor_hidden && hide_sequence) {
    write_all(tty_fd, hide_sequence, strlen(hide_sequence));
  }
  errno = saved_errno;
}

void on_resize(int) {
  resized = 1;
  redraw_wanted = 1;
  wake_key_wait();
}

// Back from a stop (Ctrl+Z and fg, or a stop from outside): the shell has
// drawn over the screen.
void on_continue(int) {
  redraw_wanted = 1;
  wake_key_wait();
}

// Once: the exit hook and the signals that end or stop the process (those
// that end it are the process's own, set up at its start; they run the exit
// hooks, the restore among them).
void install_way_out() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  reset_sequence = text_unmask(TXT("\x1b[0m\x1b[?25h\x1b[0 q"));
  hide_text();
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  os_add_exit_hook(con_terminal_restore);
  os_catch_stop_signals();
  posix_catch_signal(SIGTSTP, on_stop);
  posix_catch_signal(SIGWINCH, on_resize);
  posix_catch_signal(SIGCONT, on_continue);
}

// ---- input back end ------------------------------------------------------------------

int stream_mode(Handle in, uint32_t* mode) {
  stream_init(in);
  if (!input.tty) return 1;  // not a console: its mode cannot be read
  *mode = input.mode;
  return 0;
}

int stream_set_mode(Handle in, uint32_t mode) {
  stream_init(in);
  if (!input.tty) return 1;
  input.mode = mode;
  install_way_out();
  apply_raw(mode);
  return 0;
}

// Looks for the end with a read that does not block, when no event waits.
bool stream_ended(Handle in) {
  stream_init(in);
  if (input.queue.count == 0) stream_fill();
  return input.ended && input.queue.count == 0;
}

// Blocks in poll until the input has bytes (or has ended: a hang-up, the end
// of a pipe), a redraw becomes due, a signal comes or the time is up. An
// event that waits already, or an input that has ended, returns at once.
int stream_wait(Handle in, int timeout_ms) {
  stream_init(in);
  if (input.queue.count > 0 || input.ended) return 0;
  struct pollfd p[2] = {{input.fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  const nfds_t n = wake_pipe[0] >= 0 ? 2 : 1;
  // A lone Esc waits for its sequence only as long as the decoder would.
  const int timeout = key_decode_pending(input.decoder) ? kEscWaitMs : timeout_ms;
  if (poll(p, n, timeout) > 0 && n == 2 && (p[1].revents & POLLIN) != 0) {
    char bytes[16];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
  }
  return 0;
}

const ConInputBackend stream_input = {stream_mode, stream_set_mode, stream_queue_pending,
                                      stream_queue_read, stream_ended, stream_wait};

void attach(int fd) {
  tty_fd = fd;
  screen_drawn = false;
  left_below.store(false);
  no_color = no_color_asked();
  dumb = terminal_dumb();
  query_size();
  con_grid.cursor = ConCoord{0, 0};
  con_grid_reset(term_columns, term_rows);
  con_grid.largest = ConCoord{term_columns, term_rows};
  con_grid.cursor_info = ConCursorInfo{25, true};
  con_grid.text_attribute = 7;
}

}  // namespace

// The queue that the shared reads of the stream input take from
// (platform/key_queue.h).
KeyQueue& stream_queue_filled(Handle in) {
  stream_init(in);
  stream_fill();
  return input.queue;
}

bool con_backend_can_draw() { return !dumb; }

// The same terminal: the same device; or the terminal is /dev/tty (which
// stands for the controlling terminal) and the handle is a terminal whose
// session is this process's, so the controlling terminal itself.
bool con_backend_shows(Handle h) {
  const int fd = posix_fd(h);
  struct stat drawn;
  struct stat given;
  if (tty_fd < 0 || fd < 0 || !isatty(fd) || fstat(tty_fd, &drawn) != 0 || fstat(fd, &given) != 0) {
    return false;
  }
  if (drawn.st_rdev == given.st_rdev) return true;
  pid_t session = 0;
  return major(drawn.st_rdev) == 5 && minor(drawn.st_rdev) == 0 &&
         ioctl(fd, TIOCGSID, &session) == 0 && session == getsid(0);
}

bool con_backend_redraw_due() {
  return redraw_wanted.exchange(0) != 0;
}

const ConOutputBackend* con_terminal_open() {
  int fd = open(text_unmask(TXT("/dev/tty")), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd)) {
    close(fd);
    return nullptr;
  }
  attach(fd);
  install_way_out();
  return &terminal_output;
}

const ConInputBackend* con_stream_input() { return &stream_input; }

void con_use_terminal_fd(int fd) {
  if (fd < 0) {
    con_select_output(nullptr);
    tty_fd = -1;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(con_grid_mutex);
    attach(fd);
    reset_sequence = text_unmask(TXT("\x1b[0m\x1b[?25h\x1b[0 q"));
  }
  con_select_output(&terminal_output);
}

// Once the cursor stands below the screen the terminal is the shell's: a
// later call (the exit hook after an explicit con_leave, or the other way
// round) writes nothing more.
void con_terminal_restore() {
  if (left_below.load()) return;
  restore_now();
  raw_active = 0;
  if (screen_drawn && tty_fd >= 0 && !dumb && !left_below.exchange(true)) cursor_below();
}

void con_stream_reset() { input = StreamInput{}; }
