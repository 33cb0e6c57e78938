// Printing and diagnostics: the standard handles, HandleNames, raw writes
// with the short-write report, text printing with CR LF line ends, and the
// fatal report, warning box and debugger output.
#include <cstring>

#include "platform/return_address.h"
#include "runtime/print.h"

// ---- standard handles ----------------------------------------------------------

// The handles hold the system's standard handles from the start of the
// process, so that a message printed before std_handles_init (a fault in
// static set-up, a test that starts halfway) still reaches its channel.
Handle std_in = os_std_handle(kOsStdIn);
Handle std_out = os_std_handle(kOsStdOut);
Handle std_err = os_std_handle(kOsStdErr);
bool out_err_differ = os_file_type(std_out) != os_file_type(std_err);

void std_handles_init() {
  std_in = os_std_handle(kOsStdIn);
  std_out = os_std_handle(kOsStdOut);
  std_err = os_std_handle(kOsStdErr);
  handle_name_set(std_in, TXT("<standard input>"));
  handle_name_set(std_out, TXT("<standard output>"));
  handle_name_set(std_err, TXT("<standard error>"));
  out_err_differ = os_file_type(std_out) != os_file_type(std_err);
}

// ---- HandleNames -----------------------------------------------------------------

namespace {

struct HandleNameSlot {
  Handle handle;  // kNoHandle: free
  char name[kHandleNameMax + 1];
};

HandleNameSlot handle_names[kHandleNameSlots];
int handle_names_free = kHandleNameSlots;  // slots below this index are free

}  // namespace

void handle_name_set(Handle h, const char* name) {
  if (handle_names_free == 0) return;
  HandleNameSlot& slot = handle_names[--handle_names_free];
  slot.handle = h;
  text_copy_n(slot.name, name, kHandleNameMax);
}

void handle_name_get(Handle h, char* dst) {
  dst[0] = 0;
  for (int i = kHandleNameSlots - 1; i >= 0; --i)
    if (handle_names[i].handle == h && h != kNoHandle) text_copy(dst, handle_names[i].name);
}

// ---- writing and printing ----------------------------------------------------------

namespace {
bool short_write_reported = false;
// Room for the system's reason of a failed write.
constexpr int kReasonSize = 256;
}

__attribute__((noinline)) size_t handle_write(Handle h, const void* data, size_t n) {
  void* caller = RETURN_ADDRESS();
  if (h == kNoHandle) {
    // The data is shown as it is, never read as a format.
    char shown[1024];
    size_t k = n < sizeof shown - 1 ? n : sizeof shown - 1;
    const char* p = static_cast<const char*>(data);
    for (size_t i = 0; i < k; ++i) shown[i] = p[i];
    shown[k] = 0;
    warn_box(nullptr, 0, TXT("listsync: write without a file"), TXT("%s"), shown);
    return 0;
  }
  size_t written = os_write(h, data, n);
  // Nobody reads a standard channel any more (a pipe whose reader has gone,
  // as with "| head"), or the error channel cannot take what it is given
  // (a full disk, an I/O error): what the channel would have shown is
  // dropped, as on a closed channel, and the run goes on; the update itself
  // goes to its files, and its failures are told there.
  if (written < n && (h == std_err || h == std_out) && os_write_broken_pipe()) return written;
  if (written < n && h == std_err) return written;
  if (written < n && !short_write_reported) {
    short_write_reported = true;
    // The reason first: it belongs to the failed write, and later calls
    // may replace it.
    char reason[kReasonSize];
    text_copy_n(reason, os_last_error_text(), kReasonSize - 1);
    char name[kHandleNameMax + 1];
    handle_name_get(h, name);
    // The user reads the file and the reason; where in the program and with
    // what counts go to the debugger output.
    debug_print(TXT("listsync: write failed at %~x: handle %~i, data %~x, %~u bytes asked, %~u "
                    "written (%s)\n"),
                caller, static_cast<long long>(h), data, static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(written), name);
    const char* file = name[0] != 0 ? name : TXT("a file");
    const char* why = reason[0] != 0 ? reason : TXT("the system took only part of the data");
    // A way out of the process is under way already (its last writes, in
    // an exit hook): it is told, and the way out goes on to its end.
    if (os_exit_started()) {
      print_fmt(std_err, TXT("listsync: cannot write %s: %s\n"), file, why);
      return written;
    }
    fatal_report(TXT("cannot write %s: %s"), file, why);
  }
  return written;
}

namespace {

// Writes a text to std_out, and to std_err as well when both is set and the
// two channels differ; LF becomes CR LF, the rest goes out in runs.
int print_runs(Handle h, bool both, TextArg text) {
  TextArgBuf buf;
  const char* t = text_arg(text, buf);
  const char* crlf = text_unmask(TXT("\r\n"));
  int result = 0;
  auto out = [&](const char* p, size_t n) {
    if (handle_write(h, p, n) != n) result = 1;
    if (both && out_err_differ && handle_write(std_err, p, n) != n) result = 1;
  };
  while (*t) {
    size_t n = 0;
    while (t[n] && t[n] != '\n') ++n;
    if (n > 0) out(t, n);
    t += n;
    if (*t == '\n') {
      out(crlf, 2);
      ++t;
    }
  }
  return result;
}

}  // namespace

int print_text(Handle h, TextArg text) { return print_runs(h, false, text); }

int print_line(Handle h, TextArg text) {
  TextArgBuf arg_buf;
  const char* t = text_arg(text, arg_buf);
  char out[4096];
  size_t n = 0;
  int result = 0;
  auto flush = [&] {
    if (n > 0 && handle_write(h, out, n) != n) result = 1;
    n = 0;
  };
  // Runs up to each LF are copied whole; the buffer always keeps room for
  // the CR LF that follows a run.
  for (;;) {
    // One scan for the LF or the end (strcspn of one character).
    static const char* const line_feed = text_unmask(TXT("\n"));
    size_t run = strcspn(t, line_feed);
    const char* lf = t[run] == '\n' ? t + run : nullptr;
    while (run > 0) {
      if (n + 2 >= sizeof out) flush();
      const size_t k = run < sizeof out - 2 - n ? run : sizeof out - 2 - n;
      memcpy(out + n, t, k);
      n += k;
      t += k;
      run -= k;
    }
    if (n + 2 > sizeof out) flush();
    out[n++] = '\r';
    out[n++] = '\n';
    if (!lf) break;
    t = lf + 1;
  }
  flush();
  return result;
}

int print_fmt_v(Handle h, const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  return print_text(h, buf);
}

int print_both(TextArg text) { return print_runs(std_out, true, text); }

int print_both_fmt_v(const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  return print_both(buf);
}

// ---- diagnostics -----------------------------------------------------------------

// One line in the style of every message of the program: "listsync: ",
// the message, a line break.
void fatal_report_v(const char* format, FmtArgs args) {
  print_text(std_err, TXT("listsync: "));
  char msg[4096];
  fmt_text_v(msg, sizeof msg, format, args);
  print_text(std_err, msg);
  print_text(std_err, TXT("\n"));
  os_exit(1);
}

int warn_box_v(void*, int, const char* caption, const char* format, FmtArgs args) {
  char msg[1024];
  fmt_text_v(msg, sizeof msg, format, args);
  return os_message_box(text_unmask(caption), msg);
}

void debug_print_v(const char* format, FmtArgs args) {
  char buf[2048];
  fmt_text_v(buf, sizeof buf, format, args);
  os_debug_output(buf);
}
